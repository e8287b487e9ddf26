#!/usr/bin/env node
/* global console, process */
// Draws the guided tour's pictures of the app (scripts/tour-pictures/scenes.ts)
// as SVG and renders each with rsvg-convert (packed by ImageMagick) into src/app/tour/pictures/<name>.png,
// where the web build embeds them. The pictures are committed; run this
// (`node scripts/tour-pictures.mjs`) only after changing a scene.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = join(root, 'src/app/tour/pictures');

try {
  execFileSync('rsvg-convert', ['--version'], { stdio: 'ignore' });
} catch {
  console.error('[tour-pictures] rsvg-convert (librsvg2-bin) is needed to render the pictures');
  process.exit(1);
}
try {
  execFileSync('convert', ['-version'], { stdio: 'ignore' });
} catch {
  console.error("[tour-pictures] ImageMagick's convert is needed to pack the pictures");
  process.exit(1);
}

const server = await createServer({ root, configFile: false, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
const work = mkdtempSync(join(tmpdir(), 'tour-pictures-'));
try {
  const { SCENES } = await server.ssrLoadModule('/scripts/tour-pictures/scenes.ts');
  const { tourPictureNames } = await server.ssrLoadModule('/src/app/tour/tourSteps.ts');
  const missing = tourPictureNames().filter((n) => !SCENES[n]);
  if (missing.length) throw new Error(`no scene for: ${missing.join(', ')}`);
  mkdirSync(outDir, { recursive: true });
  for (const [name, draw] of Object.entries(SCENES)) {
    const svg = join(work, `${name}.svg`);
    writeFileSync(svg, draw().svg());
    const png = join(outDir, `${name}.png`);
    const full = join(work, `${name}.png`);
    execFileSync('rsvg-convert', ['-w', '1280', '-h', '800', '-o', full, svg]);
    // A 256-colour palette keeps flat interface pictures sharp at a third of the size.
    execFileSync('convert', [full, '+dither', '-colors', '256', '-strip', `PNG8:${png}`]);
    console.log(`[tour-pictures] ${name}.png`);
  }
} finally {
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
