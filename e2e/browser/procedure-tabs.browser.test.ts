// The positioning tab in a plain browser (the built page from 127.0.0.1 in
// headless Chromium, signed in to a private local backend): the nine positions
// each preview a decoded picture, and the preset lists, kept in browser
// storage, survive a reload while the in-memory sample library starts afresh.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserRun } from './harness';
import { openSignedIn, ProcedurePage, type Shell, type SignedInBrowser } from './pages';

const EMAIL = `browser-tabs-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';
const POSITIONS = [
  'Supine',
  'Prone',
  'Lateral Decubitus',
  'Lazy Lateral',
  'Beach Chair',
  'Traction Table',
  'Knee Arthroscopy — With Leg Holder',
  'Knee Arthroscopy — Without Leg Holder',
  'Supine With Bump',
];

let session: SignedInBrowser;
let run: BrowserRun;
let procedure: ProcedurePage;
let shell: Shell;

beforeAll(async () => {
  session = await openSignedIn(EMAIL, PASSWORD);
  ({ run, shell } = session);
  procedure = new ProcedurePage(run.page);
  await procedure.waitUntilShown();
}, 120000);

afterAll(async () => {
  await session?.close();
});

describe('the positioning tab in browser mode', () => {
  test('each of the nine positions previews a decoded picture and is the drop-down\'s choice', async () => {
    await procedure.clickTab('Positioning');
    for (const name of POSITIONS) {
      await procedure.clickPositionThumbnail(name);
      await expect.poll(() => procedure.positionPreview()).toEqual({ name, decoded: true });
      expect(await procedure.selectedOption('Patient position')).toBe(name);
    }
    run.assertClean();
  });

  test('an added preset survives a reload; the chosen position (sample library) does not', async () => {
    await procedure.addPreset('Edit fluoroscopy options', 'O-Arm');
    expect(await procedure.optionsOf('fluoroscopy')).toEqual(['— None —', 'Mini C-Arm', 'Big C-Arm', 'O-Arm']);
    await run.page.reload();
    await shell.waitUntilShown();
    await procedure.waitUntilShown();
    await procedure.clickTab('Positioning');
    expect(await procedure.optionsOf('fluoroscopy')).toEqual(['— None —', 'Mini C-Arm', 'Big C-Arm', 'O-Arm']);
    expect(await procedure.selectedOption('Patient position')).not.toBe('Supine With Bump');
    run.assertClean();
  });
});
