import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import list from './positions.json';
import { POSITION_PICTURES, STANDARD_POSITIONS } from './positions';

const root = join(__dirname, '../../..');
const file = (name: string) => join(root, 'public', POSITION_PICTURES[name]);

/** Width, height and 8-bit RGB pixels of a JPEG at 52 x 33, decoded by ImageMagick. */
function decode(path: string): { w: number; h: number; small: Buffer } {
  const [w, h] = execFileSync('identify', ['-format', '%m %w %h', path], { encoding: 'utf8' }).split(' ').slice(1).map(Number);
  const kind = execFileSync('identify', ['-format', '%m', path], { encoding: 'utf8' });
  expect(kind).toBe('JPEG');
  const small = execFileSync('convert', [path, '-resize', '52x33!', '-depth', '8', 'rgb:-']);
  return { w, h, small };
}

const meanDiff = (a: Buffer, b: Buffer) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;

describe('the nine position pictures', () => {
  const decoded = new Map(STANDARD_POSITIONS.map((name) => [name, decode(file(name))]));

  it('are the nine names in order, each under /positions/ with one leading slash', () => {
    expect(STANDARD_POSITIONS).toEqual([
      'Supine', 'Prone', 'Lateral Decubitus', 'Lazy Lateral', 'Beach Chair', 'Traction Table',
      'Knee Arthroscopy — With Leg Holder', 'Knee Arthroscopy — Without Leg Holder', 'Supine With Bump',
    ]);
    for (const name of STANDARD_POSITIONS) expect(POSITION_PICTURES[name]).toMatch(/^\/positions\/[a-z-]+\.jpg$/);
  });

  it.each(STANDARD_POSITIONS)('%s: a JPEG of about 520 x 330 that looks unlike the other eight', (name) => {
    expect(statSync(file(name)).size).toBeGreaterThan(2000);
    const me = decoded.get(name)!;
    expect(Math.abs(me.w - 520)).toBeLessThanOrEqual(20);
    expect(Math.abs(me.h - 330)).toBeLessThanOrEqual(20);
    for (const [other, them] of decoded) {
      if (other !== name) expect(meanDiff(me.small, them.small), `${name} vs ${other}`).toBeGreaterThan(0.5);
    }
  });

  it('are drawn from shapes of their own: the generator embeds no picture and fetches nothing', () => {
    const source = readFileSync(join(root, 'scripts/make-positions.mjs'), 'utf8');
    expect(source).not.toMatch(/<image|xlink:href|href=|url\((?!#)|https?:\/\/(?!www\.w3\.org\/2000\/svg)/);
    expect(list.map((p) => p.file)).toEqual(list.map((p) => p.file.toLowerCase()));
  });
});
