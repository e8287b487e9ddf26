import { defineConfig, loadEnv, type Plugin } from 'vite';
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

export default defineConfig(({ mode }) => ({
  plugins: [react(), migrations(), webFont(loadEnv(mode, import.meta.dirname, 'VITE_').VITE_SELVANE_FONT_CSS_URL ?? '')],
  server: { port: 5173, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
}));
