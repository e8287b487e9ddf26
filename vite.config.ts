import { defineConfig, loadEnv, type Plugin } from 'vite';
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

const WEB_FONT_MARKER = '/* @selvane-web-font */';

/**
 * The web-font import of the stylesheet: the build setting
 * VITE_SELVANE_FONT_CSS_URL (an http or https address of a font stylesheet)
 * replaces the marker in src/styles/index.css. Empty by default, so no font
 * request leaves the machine.
 */
function webFont(address: string): Plugin {
  const url = address.trim();
  if (url && (!/^https?:\/\//i.test(url) || /["'()\\\s]/.test(url))) {
    throw new Error(`VITE_SELVANE_FONT_CSS_URL must be a plain http or https address, not ${JSON.stringify(url)}`);
  }
  return {
    name: 'selvane-web-font',
    enforce: 'pre',
    transform(code, id) {
      if (!id.split('?')[0].endsWith('/src/styles/index.css') || !code.includes(WEB_FONT_MARKER)) return null;
      return { code: code.replace(WEB_FONT_MARKER, url ? `@import url("${url}");` : ''), map: null };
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

export default defineConfig(({ mode }) => ({
  plugins: [
    react(),
    migrations(),
    ...pdfjsAssets(),
    webFont(loadEnv(mode, import.meta.dirname, 'VITE_').VITE_SELVANE_FONT_CSS_URL ?? ''),
    // The test build serves the window tests' own scripts under /e2e/ (the page allows scripts from its origin only).
    ...(process.env.SELVANE_TEST_HOSTS === '1'
      ? [servedFolder('e2e-scripts', 'e2e', resolve(import.meta.dirname, 'e2e/fixtures/served'), () => 'text/javascript')]
      : []),
  ],
  // word-extractor asks for Node's stream module, which its in-memory reading never uses.
  resolve: { alias: { stream: resolve(import.meta.dirname, 'src/media/word/streamStandIn.ts') } },
  server: { port: 5173, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    // The test build also carries the page that mounts single components for
    // the end-to-end tests (src/testing/host).
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        ...(process.env.SELVANE_TEST_HOSTS === '1' ? { testHost: resolve(import.meta.dirname, 'test-host.html') } : {}),
      },
    },
  },
}));
