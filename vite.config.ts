import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readdirSync, readFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const migrationsDir = resolve(import.meta.dirname, 'migrations');

const SAFE_NAME = /^[A-Za-z0-9_.-]+$/;

/**
 * Serves the files of `sourceDir` (one level of plain names) under `/<urlPath>/`
 * in development and copies them into the build there, so the shell embeds them.
 */
function servedFolder(name: string, urlPath: string, sourceDir: string, contentType: (file: string) => string): Plugin {
  return {
    name,
    configureServer(server) {
      server.middlewares.use(`/${urlPath}`, (req, res, next) => {
        const file = decodeURIComponent((req.url ?? '/').split('?')[0]).replace(/^\/+/, '');
        if (!SAFE_NAME.test(file)) return next();
        try {
          res.setHeader('Content-Type', contentType(file));
          res.end(readFileSync(join(sourceDir, file)));
        } catch {
          next();
        }
      });
    },
    writeBundle(options) {
      const out = join(options.dir ?? resolve(import.meta.dirname, 'dist'), urlPath);
      mkdirSync(out, { recursive: true });
      for (const f of readdirSync(sourceDir)) if (SAFE_NAME.test(f)) copyFileSync(join(sourceDir, f), join(out, f));
    },
  };
}

// The vault's migration files are served to the page under /migrations/.
const migrations = () => servedFolder('selvane-migrations', 'migrations', migrationsDir, () => 'text/plain; charset=utf-8');

// pdf.js's CMaps, standard fonts and wasm decoders, under /pdfjs/<folder>/.
const pdfjsDir = resolve(import.meta.dirname, 'node_modules', 'pdfjs-dist');
const pdfjsAssets = () =>
  ['cmaps', 'standard_fonts', 'wasm'].map((folder) =>
    servedFolder(`selvane-pdfjs-${folder}`, `pdfjs/${folder}`, join(pdfjsDir, folder), (f) =>
      f.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream',
    ),
  );

export default defineConfig({
  plugins: [react(), migrations(), ...pdfjsAssets()],
  // word-extractor asks for Node's stream module, which its in-memory reading never uses.
  resolve: { alias: { stream: resolve(import.meta.dirname, 'src/media/word/streamStandIn.ts') } },
  server: { port: 5173, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
});
