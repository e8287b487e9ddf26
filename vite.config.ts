import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readdirSync, readFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const migrationsDir = resolve(import.meta.dirname, 'migrations');

// The vault's migration files are served to the page under /migrations/.
function migrations(): Plugin {
  return {
    name: 'selvane-migrations',
    configureServer(server) {
      server.middlewares.use('/migrations', (req, res, next) => {
        const name = decodeURIComponent((req.url ?? '/').split('?')[0]).replace(/^\/+/, '');
        if (!/^[A-Za-z0-9_.-]+$/.test(name)) return next();
        try {
          res.setHeader('Content-Type', 'text/plain; charset=utf-8');
          res.end(readFileSync(join(migrationsDir, name)));
        } catch {
          next();
        }
      });
    },
    writeBundle(options) {
      const out = join(options.dir ?? resolve(import.meta.dirname, 'dist'), 'migrations');
      mkdirSync(out, { recursive: true });
      for (const f of readdirSync(migrationsDir)) copyFileSync(join(migrationsDir, f), join(out, f));
    },
  };
}

export default defineConfig({
  plugins: [react(), migrations()],
  server: { port: 5173, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
});
