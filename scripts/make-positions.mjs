#!/usr/bin/env node
// Draws the nine standard patient positions — an operating table with its
// pads, posts and holders and a jointed figure posed on it — as SVG of our own
// shapes, renders each with rsvg-convert and writes public/positions/<file>.jpg
// (520 x 330, the position's name as caption). The names and file names come
// from src/procedures/positioning/positions.json, the list the app shows.
// The pictures are committed; run this only to change them. The same tools
// draw the same bytes.
//
//   node scripts/make-positions.mjs [--svg-dir DIR]   (DIR keeps the drawings)
import { execFileSync } from 'node:child_process';
import process from 'node:process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const positions = JSON.parse(readFileSync(join(root, 'src/procedures/positioning/positions.json'), 'utf8'));
const W = 520;
const H = 330;
const CAPTION = 40;

const INK = '#2b3a4a';
const FRAME = '#6b7b8c';
const PAD = '#3b7dbf';
const GOWN = '#8fc1c9';
const SKIN = '#e7b48f';
const HOLDER = '#4a5563';

const pts = (list) => list.map(([x, y]) => `${x},${y}`).join(' ');
const line = (list, width, color) =>
  `<polyline points="${pts(list)}" fill="none" stroke="${color}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"/>`;
// A limb or trunk: a dark rim under the filled stroke.
const part = (list, width, color) => line(list, width + 3, INK) + line(list, width, color);
const rect = (x, y, w, h, fill, r = 3) => `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${r}" fill="${fill}" stroke="${INK}" stroke-width="1.5"/>`;
const ellipse = (cx, cy, rx, ry, fill) => `<ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="${fill}" stroke="${INK}" stroke-width="1.5"/>`;
const poly = (list, fill) => `<polygon points="${pts(list)}" fill="${fill}" stroke="${INK}" stroke-width="1.5" stroke-linejoin="round"/>`;

/** A padded table top from x0 to x1 with its surface at y, on a central pedestal. */
function table(x0, x1, y = 200, { pedestal = (x0 + x1) / 2 } = {}) {
  return [
    rect(pedestal - 14, y + 14, 28, 62, FRAME, 2),
    rect(pedestal - 70, y + 76, 140, 12, FRAME, 4),
    rect(x0, y + 6, x1 - x0, 9, FRAME, 2),
    rect(x0 + 2, y - 2, x1 - x0 - 4, 9, PAD, 4),
  ].join('');
}

/** A padded section from (x0,y0) to (x1,y1) (a raised back, a dropped foot). */
function section(x0, y0, x1, y1) {
  return line([[x0, y0 + 9], [x1, y1 + 9]], 9, INK) + line([[x0, y0 + 9], [x1, y1 + 9]], 7, FRAME) +
    line([[x0, y0 + 2], [x1, y1 + 2]], 10, INK) + line([[x0, y0 + 2], [x1, y1 + 2]], 8, PAD);
}

/**
 * The jointed figure: a trunk from shoulder to hip, the head on the neck with
 * the nose showing where the face looks, arms and legs through elbow/knee.
 * `far` limbs are drawn first and a shade darker.
 */
function figure(p) {
  const out = [];
  const far = '#c99673';
  for (const leg of p.farLegs ?? []) out.push(part(leg, 15, far));
  for (const arm of p.farArms ?? []) out.push(part(arm, 11, far));
  out.push(part([p.hip, p.shoulder], 30, GOWN));
  out.push(part([p.shoulder, p.head], 10, SKIN));
  out.push(`<circle cx="${p.head[0]}" cy="${p.head[1]}" r="15" fill="${SKIN}" stroke="${INK}" stroke-width="1.5"/>`);
  const [nx, ny] = p.nose;
  out.push(`<circle cx="${p.head[0] + nx * 14}" cy="${p.head[1] + ny * 14}" r="4" fill="${SKIN}" stroke="${INK}" stroke-width="1.2"/>`);
  for (const leg of p.legs) out.push(part(leg, 17, SKIN));
  // the gown reaches the upper thighs
  for (const leg of p.legs) out.push(line([leg[0], mid(leg[0], leg[1], 0.35)], 20, GOWN));
  for (const arm of p.arms) out.push(part(arm, 12, SKIN));
  return out.join('');
}
const mid = ([x0, y0], [x1, y1], t) => [Math.round(x0 + (x1 - x0) * t), Math.round(y0 + (y1 - y0) * t)];

const supineBody = (lift = 0) => ({
  head: [92, 182 - lift],
  shoulder: [128, 184 - lift],
  hip: [262, 184 - lift],
  nose: [0, -1],
  legs: [[[262, 184 - lift], [352, 187], [432, 188], [444, 172]]],
  arms: [[[140, 186 - lift], [192, 190], [244, 191]]],
});

const SCENES = {
  'supine.jpg': () => table(60, 460) + rect(72, 188, 40, 10, PAD, 5) + figure(supineBody()),
  'prone.jpg': () =>
    table(60, 460) +
    ellipse(160, 190, 22, 8, PAD) + ellipse(235, 190, 18, 8, PAD) + rect(66, 186, 44, 12, PAD, 5) +
    figure({
      head: [90, 176], shoulder: [128, 176], hip: [262, 180], nose: [0, 1],
      legs: [[[262, 180], [352, 186], [428, 184], [446, 194]]],
      arms: [[[140, 178], [110, 150], [70, 166]]],
    }) + rect(52, 166, 42, 8, PAD, 4),
  'lateral-decubitus.jpg': () =>
    table(60, 460) + rect(72, 188, 40, 10, PAD, 5) +
    // hip positioners front and back, double arm board
    rect(226, 140, 8, 58, HOLDER, 2) + rect(296, 146, 8, 52, HOLDER, 2) +
    line([[160, 198], [176, 120]], 5, HOLDER) + rect(150, 104, 70, 8, PAD, 4) + rect(150, 126, 70, 8, PAD, 4) +
    figure({
      head: [92, 180], shoulder: [130, 182], hip: [262, 182], nose: [1, -0.2],
      farLegs: [[[262, 184], [352, 188], [432, 190], [446, 180]]],
      farArms: [[[140, 184], [168, 148], [212, 138]]],
      legs: [[[262, 180], [330, 160], [404, 184], [418, 172]]],
      arms: [[[134, 176], [162, 126], [208, 112]]],
    }),
  'lazy-lateral.jpg': () =>
    table(60, 460) + rect(72, 188, 40, 10, PAD, 5) + poly([[150, 198], [250, 198], [236, 178], [166, 178]], PAD) +
    ellipse(206, 160, 26, 9, PAD) +
    figure({
      head: [92, 176], shoulder: [132, 172], hip: [262, 178], nose: [0.6, -0.8],
      farLegs: [[[262, 182], [352, 188], [432, 190], [446, 176]]],
      legs: [[[262, 176], [340, 168], [420, 186], [432, 172]]],
      arms: [[[140, 168], [176, 148], [226, 152]]],
    }),
  'beach-chair.jpg': () =>
    table(226, 336, 200, { pedestal: 282 }) + section(226, 198, 168, 72) + section(336, 198, 420, 238) +
    rect(150, 40, 34, 12, PAD, 5) +
    figure({
      head: [176, 30], shoulder: [188, 66], hip: [246, 182], nose: [1, 0],
      legs: [[[246, 182], [334, 184], [404, 226], [420, 210]]],
      arms: [[[194, 80], [214, 130], [262, 160]]],
    }),
  'traction-table.jpg': () =>
    table(60, 270, 200, { pedestal: 170 }) + rect(72, 188, 40, 10, PAD, 5) +
    // perineal post, traction spar with boot, well-leg holder
    rect(272, 150, 14, 64, PAD, 6) +
    line([[230, 270], [474, 214]], 8, HOLDER) + rect(452, 172, 30, 36, HOLDER, 5) +
    line([[260, 268], [360, 120]], 7, HOLDER) + rect(340, 62, 30, 44, HOLDER, 5) +
    figure({
      head: [92, 182], shoulder: [128, 184], hip: [262, 182], nose: [0, -1],
      farLegs: [[[262, 180], [318, 118], [356, 80]]],
      legs: [[[262, 184], [362, 188], [452, 190], [466, 174]]],
      arms: [[[140, 186], [192, 190], [244, 191]]],
    }),
  'knee-arthroscopy-with-leg-holder.jpg': () =>
    table(60, 330, 200, { pedestal: 200 }) + rect(72, 188, 40, 10, PAD, 5) + section(330, 200, 330, 262) +
    // the thigh clamp on its post at the table's rail
    rect(296, 206, 8, 40, HOLDER, 2) +
    figure({
      head: [92, 182], shoulder: [128, 184], hip: [262, 184], nose: [0, -1],
      legs: [[[262, 184], [354, 188], [360, 270], [382, 274]]],
      arms: [[[140, 186], [192, 190], [244, 191]]],
    }) + rect(282, 170, 36, 32, 'none', 6).replace('fill="none"', `fill="${HOLDER}" fill-opacity="0.75"`),
  'knee-arthroscopy-without-leg-holder.jpg': () =>
    table(60, 460) + rect(72, 188, 40, 10, PAD, 5) +
    // the lateral post and the foot roll that hold the bent knee
    rect(304, 130, 8, 70, HOLDER, 2) + ellipse(414, 190, 22, 9, PAD) +
    figure({
      head: [92, 182], shoulder: [128, 184], hip: [262, 184], nose: [0, -1],
      farLegs: [[[262, 186], [352, 189], [432, 190], [444, 174]]],
      legs: [[[262, 182], [336, 128], [404, 170], [428, 174]]],
      arms: [[[140, 186], [192, 190], [244, 191]]],
    }),
  'supine-with-bump.jpg': () =>
    table(60, 460) + rect(72, 188, 40, 10, PAD, 5) + rect(226, 180, 70, 18, PAD, 8) + figure(supineBody(12)),
};

function svg(name, file) {
  const scene = SCENES[file];
  if (!scene) throw new Error(`no drawing for ${file}`);
  const esc = name.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<defs><linearGradient id="room" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f4f7fa"/><stop offset="1" stop-color="#dde5ec"/></linearGradient></defs>
<rect width="${W}" height="${H}" fill="url(#room)"/>
<rect y="${H - CAPTION - 14}" width="${W}" height="14" fill="#cfd8e1"/>
${scene()}
<rect y="${H - CAPTION}" width="${W}" height="${CAPTION}" fill="#1f2d3b"/>
<text x="${W / 2}" y="${H - CAPTION / 2 + 7}" font-family="DejaVu Sans" font-size="19" fill="#ffffff" text-anchor="middle">${esc}</text>
</svg>
`;
}

const keep = process.argv.indexOf('--svg-dir');
const work = keep > 0 ? process.argv[keep + 1] : mkdtempSync(join(tmpdir(), 'positions-'));
mkdirSync(work, { recursive: true });
const out = join(root, 'public/positions');
mkdirSync(out, { recursive: true });
try {
  for (const { name, file } of positions) {
    const base = file.replace(/\.jpg$/, '');
    writeFileSync(join(work, `${base}.svg`), svg(name, file));
    execFileSync('rsvg-convert', ['-w', String(W), '-h', String(H), '-o', join(work, `${base}.png`), join(work, `${base}.svg`)]);
    execFileSync('convert', [join(work, `${base}.png`), '-strip', '-quality', '86', '-sampling-factor', '4:2:0', join(out, file)]);
  }
  process.stdout.write(`[positions] wrote ${positions.length} pictures to public/positions/\n`);
} finally {
  if (keep < 0) rmSync(work, { recursive: true, force: true });
}
