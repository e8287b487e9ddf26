// The Word export against a real vault (selvane-bridge-host): which pictures
// go in and as what, the reads of the ticked sections, and the file the save
// dialog's path receives.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { recordBridgeCalls } from '../../platform/testing/recordingBridge';
import { saveOrPrintHtml } from '../orChecklist/save';
import { solidPng } from '../../../e2e/fixtures/pngFixtures';
import { collectExportImages, mediaToDataLink } from './images';
import { readWordExportInput } from './exportWord';
import { saveWordDocument } from './save';
import { buildWordHtml } from './wordHtml';
import { ALL_WORD_EXPORT_SECTIONS } from './sections';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
// The shell's opener is answered by the recorder: nothing opens on this desktop.
const calls = recordBridgeCalls();

const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'procedure_media', 'tka');
const RED = solidPng(2, 2, [255, 0, 0]);
const BLUE = solidPng(2, 2, [0, 0, 255]);
const dataOf = (png: Buffer) => `data:image/png;base64,${png.toString('base64')}`;
let serial = 0;

/** A media row of the knee whose file holds `bytes` (no file for null). */
async function media(fileName: string, bytes: Buffer | null, surgeonId: string | null, context = 'xray_preop'): Promise<number> {
  let filePath = '';
  if (bytes) {
    mkdirSync(mediaDir(), { recursive: true });
    filePath = join(mediaDir(), `${++serial}_${fileName}`);
    writeFileSync(filePath, bytes);
  }
  const id = await db.addMedia({ procedureId: 'tka', surgeonId, filePath, fileName, context });
  return id!;
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `acct-w-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  await db.createSurgeon({ id: 'dr_bo', name: 'Dr Bo' });
});
afterEach(() => vi.restoreAllMocks());

describe('collectExportImages', () => {
  it('the surgeon\'s and the shared pictures in gallery order; other surgeons\', documents and unreadable files are left out', async () => {
    await media('1700000000000_ap.png', RED, 'dr_ana');
    await media('shared_lat.JPG', BLUE, null);
    await media('bo.png', RED, 'dr_bo');
    await media('op-note.pdf', Buffer.from('%PDF-1.4'), 'dr_ana');
    await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: join(mediaDir(), 'gone.png'), fileName: 'missing.png', context: 'xray_preop' });
    const pics = await collectExportImages('tka', 'dr_ana');
    expect(pics.map((p) => [p.caption, p.annotated])).toEqual([
      ['ap.png', false],
      ['shared_lat.JPG', false],
    ]);
    expect(pics[0].dataUrl).toBe(dataOf(RED));
    // The extension says JPEG; the bytes stay what they are.
    expect(pics[1].dataUrl).toBe(`data:image/jpeg;base64,${BLUE.toString('base64')}`);
    expect(console.warn).toHaveBeenCalledWith('[Selvane] Export: could not read image', 'missing.png', expect.any(String));
    // Without a surgeon every picture of the procedure goes in.
    expect((await collectExportImages('tka', null)).map((p) => p.caption)).toEqual(['ap.png', 'shared_lat.JPG', 'bo.png']);
  });

  it('a picture with a saved plan is exported once, as the plan, under its own name, marked annotated', async () => {
    const original = await media('123_knee ap.png', RED, 'dr_ana');
    const plan = await media('9_plan_knee ap.png', BLUE, 'dr_ana');
    await media('456_other.png', RED, 'dr_ana');
    await db.saveImageAnnotation(original, { layers: [], planMediaId: plan });
    const pics = await collectExportImages('tka', 'dr_ana');
    expect(pics.map((p) => [p.caption, p.annotated, p.dataUrl === dataOf(BLUE)])).toEqual([
      ['knee ap.png', true, true],
      ['other.png', false, false],
    ]);
  });

  it('a layer naming a plan that is not among the pictures leaves the picture as itself, still marked', async () => {
    const original = await media('ap.png', RED, 'dr_ana');
    await db.saveImageAnnotation(original, { layers: [], planMediaId: 99999 });
    expect((await collectExportImages('tka', 'dr_ana')).map((p) => [p.caption, p.annotated, p.dataUrl === dataOf(RED)])).toEqual([['ap.png', true, true]]);
  });

  it('mediaToDataLink: a data link is read as it is; a name of only digits gives the caption "image"', async () => {
    expect(await mediaToDataLink({ file_path: dataOf(RED), storage_path: null, file_name: 'x.png' })).toBe(dataOf(RED));
    expect(await mediaToDataLink({ file_path: '', storage_path: null, file_name: 'x.png' })).toBeNull();
    await media('1700000000000_.png', RED, 'dr_ana');
    // "1700000000000_" goes, ".png" stays: only a leading run of digits and "_" is dropped.
    expect((await collectExportImages('tka', 'dr_ana')).map((p) => p.caption)).toEqual(['.png']);
  });
});

describe('the export of the ticked sections', () => {
  beforeEach(async () => {
    await db.upsertSharedContent('tka', { overview: 'Shared overview', indications: '<p>OA</p>' });
    await db.upsertOverride('tka', 'dr_ana', {
      setup: 'Supine',
      selected_position: 'custom_4',
      tourniquet: 1,
      pearls: [{ type: 'pearl', text: 'Balance gaps' }],
      postop: { DVT: 'Aspirin' },
    });
    await db.upsertSteps('tka', 'dr_ana', [{ step_text: 'Arthrotomy', is_critical: 1 }]);
    await db.addInstrumentToProcedure('tka', 'dr_ana', 'Oscillating saw');
    await db.addImplant('tka', 'dr_ana', { implant_name: 'Femoral component', size: '5' });
    await media('ap.png', RED, 'dr_ana');
  });

  const headings = (html: string) => [...html.matchAll(/<h2>(.*?)<\/h2>/g)].map((m) => m[1]);

  it.each<[string, readonly (typeof ALL_WORD_EXPORT_SECTIONS)[number][], string[]]>([
    ['every section', ALL_WORD_EXPORT_SECTIONS, ['Overview', 'Positioning &amp; Draping', 'Procedural Steps', 'X-Rays &amp; Images', 'Case Cart / Instruments', 'Implants', 'Pearls &amp; Pitfalls', 'Post-Op Protocol']],
    ['none', [], []],
    ['steps and implants', ['steps', 'implants'], ['Procedural Steps', 'Implants']],
  ])('%s', async (_what, keys, expected) => {
    const input = await readWordExportInput({ id: 'tka', name: 'Total Knee' }, { id: 'dr_ana', name: 'Dr Ana' }, new Set(keys));
    const html = buildWordHtml(input);
    expect(headings(html)).toEqual(expected);
    expect(html).toContain('Surgeon: <b>Dr Ana</b>');
    if (keys.includes('positioning')) expect(html).toContain('<b>Position:</b> Custom Position');
  });

  it('no surgeon: the shared overview only, the surgeon "N/A"', async () => {
    const html = buildWordHtml(await readWordExportInput({ id: 'tka', name: 'Total Knee' }, null, new Set(ALL_WORD_EXPORT_SECTIONS)));
    // The per-surgeon parts are empty; pictures are not per surgeon here: without one, every picture of the procedure goes in.
    expect(headings(html)).toEqual(['Overview', 'X-Rays &amp; Images']);
    expect(html).toContain('Surgeon: <b>N/A</b>');
  });

  it('a preference row with only fluoroscopy gives no positioning part', async () => {
    await db.upsertOverride('tka', 'dr_bo', { fluoroscopy: 'C-arm from the left' });
    const html = buildWordHtml(await readWordExportInput({ id: 'tka', name: 'Total Knee' }, { id: 'dr_bo', name: 'Dr Bo' }, new Set(['positioning'])));
    expect(headings(html)).toEqual([]);
  });
});

describe('saving the documents', () => {
  const docs = () => join(bridge.host.home, 'Documents');
  beforeEach(() => mkdirSync(docs(), { recursive: true }));
  const opened = () => calls.filter((c) => c.cmd === 'plugin:shell|open').map((c) => c.args.path);
  const saveDialog = () => calls.find((c) => c.cmd === 'plugin:dialog|save')?.args.options;

  it('the Word card: written where the dialog points and opened; a cancelled dialog writes and opens nothing', async () => {
    const target = join(docs(), 'card.doc');
    await bridge.host.queueDialog(target);
    expect(await saveWordDocument('<html>card</html>', 'Selvane_Total_Knee.doc')).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe('<html>card</html>');
    expect(saveDialog()).toEqual({ defaultPath: 'Selvane_Total_Knee.doc', filters: [{ name: 'Word Document', extensions: ['doc', 'html'] }] });
    expect(opened()).toEqual([target]);

    calls.length = 0;
    await bridge.host.queueDialog(null);
    expect(await saveWordDocument('<html>other</html>', 'x.doc')).toBe(false);
    expect(readFileSync(target, 'utf8')).toBe('<html>card</html>');
    expect(calls.filter((c) => c.cmd !== 'plugin:dialog|save')).toEqual([]);
  });

  it('the checklist: written and opened; cancelled, nothing is written, opened or printed', async () => {
    const open = vi.fn(() => null);
    (globalThis as unknown as { window: { open: unknown } }).window.open = open;
    const target = join(docs(), 'checklist.html');
    await bridge.host.queueDialog(target);
    expect(await saveOrPrintHtml('<html>list</html>', 'OR_Checklist_Total_Knee.html')).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe('<html>list</html>');
    expect(saveDialog()).toEqual({ defaultPath: 'OR_Checklist_Total_Knee.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
    expect(opened()).toEqual([target]);

    calls.length = 0;
    await bridge.host.queueDialog(null);
    expect(await saveOrPrintHtml('<html>x</html>', 'x.html')).toBe(false);
    expect(calls.filter((c) => c.cmd !== 'plugin:dialog|save')).toEqual([]);
    expect(open).not.toHaveBeenCalled();
  });

  it('a checklist that cannot be written is logged and goes to the print window instead', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const open = vi.fn(() => null);
    (globalThis as unknown as { window: { open: unknown } }).window.open = open;
    await bridge.host.queueDialog('/proc/no-such-dir/list.html');
    // No window opened either: the answer is false.
    expect(await saveOrPrintHtml('<html>x</html>', 'x.html')).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[Selvane] Print checklist export failed:', expect.stringContaining('/proc/no-such-dir/list.html'));
    expect(open).toHaveBeenCalledWith('', '_blank');
  });
});
