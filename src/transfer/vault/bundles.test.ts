// Transfer bundles between two real vaults (selvane-bridge-host): a personal
// vault and a program's, signed out, so nothing is uploaded. The cloud copy
// with a scope switch is covered by the store's program tests.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import {
  buildCustomSectionBundle,
  buildNoteSectionBundle,
  buildProcedureBundle,
  buildSurgeonBundle,
  fillOnlyFields,
  hasSurgeonContent,
  importEntityBundle,
  importProcedureBundle,
  LOCKED_ENTITY_MESSAGE,
  LOCKED_PROCEDURE_MESSAGE,
  PLACEHOLDER_BUNDLE_MESSAGE,
} from './index';
import { waitWhile } from '../../lib/waitWhile';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const PASSPHRASE = 'transfer-bundles-device-secret-0123456789';
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');

let serial = 0;
let program = '';
const personal = () => db.initDB({ kind: 'personal', userId: null });
const inProgram = () => db.initDB({ kind: 'workspace', workspaceId: program, userId: null });

/** A file in the app's media folder, as the gallery stages one. */
function stagedFile(name: string, text: string): string {
  mkdirSync(mediaDir(), { recursive: true });
  const path = join(mediaDir(), `${++serial}_${name}`);
  writeFileSync(path, text);
  return path;
}

beforeAll(() => {
  db.setMigrationLoader(repoMigrationLoader());
});
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  db.setVaultPassphrase(PASSPHRASE);
  program = `ws${++serial}${Date.now()}`;
  await personal();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function seedProcedure(prefix: string, name: string) {
  const sub = `${prefix}_sub`;
  if (!(await db.getSubspecialties()).some((s) => s.id === sub)) await db.createSubspecialty({ id: sub, name: `${prefix} knee` });
  const id = `${prefix}_${name.toLowerCase().replace(/\W+/g, '_')}`;
  await db.createProcedure({ id, subspecialtyId: sub, name });
  return id;
}

describe('rules of the bundles', () => {
  it.each([
    [{ steps: [{}] }, true],
    [{ override: { setup: '  ' } }, false],
    [{ override: { pearls: [] } }, false],
    [{ override: { postop: {} } }, true],
    [{ override: { draping: 'Split drape' } }, true],
    [{ override: { music: 'Jazz' } }, false],
    [{}, false],
  ])('surgeon content of %j is %s', (content, expected) => {
    expect(hasSurgeonContent(content)).toBe(expected);
  });

  it('fill takes only what is blank in the existing record, or everything without one', () => {
    expect(fillOnlyFields({ setup: 'B', draping: 'D', pearls: ['x'] }, { setup: 'A', draping: ' ', pearls: [] })).toEqual({ draping: 'D', pearls: ['x'] });
    expect(fillOnlyFields({ setup: 'B' }, null)).toEqual({ setup: 'B' });
  });

  it('waitWhile answers at once, when the work ends within the time, and false on time-out', async () => {
    vi.useFakeTimers();
    expect(await waitWhile(() => false)).toBe(true);
    let busy = true;
    setTimeout(() => (busy = false), 120);
    const ended = waitWhile(() => busy);
    await vi.advanceTimersByTimeAsync(150);
    expect(await ended).toBe(true);
    const never = waitWhile(() => true, { timeoutMs: 500, pollMs: 50 });
    await vi.advanceTimersByTimeAsync(600);
    expect(await never).toBe(false);
  });

  it('refuses an unknown kind of bundle by its name', async () => {
    await expect(importEntityBundle({ kind: 'galaxy' } as never)).rejects.toThrow('Don\'t know how to import "galaxy".');
  });
});

describe('refusals before anything is copied', () => {
  it('a locked vault refuses every builder with its own message', async () => {
    const procId = await seedProcedure('lk', 'Locked TKA');
    await db.createSurgeon({ id: 'dr_lk', name: 'Dr Lk' });
    db.setVaultPassphrase(null);
    await expect(buildProcedureBundle(procId)).rejects.toThrow(LOCKED_PROCEDURE_MESSAGE);
    await expect(buildSurgeonBundle('dr_lk')).rejects.toThrow(LOCKED_ENTITY_MESSAGE);
    await expect(buildCustomSectionBundle('cs_x')).rejects.toThrow(LOCKED_ENTITY_MESSAGE);
    await expect(buildNoteSectionBundle('ns_x')).rejects.toThrow(LOCKED_ENTITY_MESSAGE);
  });

  it('a preference still showing the lock text is never bundled', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const procId = await seedProcedure('ph', 'Placeholder TKA');
    await db.createSurgeon({ id: 'dr_ph', name: 'Dr Ph' });
    await db.upsertOverride(procId, 'dr_ph', { draping: 'real text' });
    // As a row read before the key was ready would come back.
    await db.rawExecute('UPDATE procedure_overrides SET setup = ? WHERE procedure_id = ?', [db.LOCKED_PLACEHOLDER, procId]);
    await expect(buildProcedureBundle(procId)).rejects.toThrow(PLACEHOLDER_BUNDLE_MESSAGE);
    await expect(buildSurgeonBundle('dr_ph')).rejects.toThrow(PLACEHOLDER_BUNDLE_MESSAGE);
    expect(warn).toHaveBeenCalledWith('[DovelVaultTransfer]', 'locked fields blocked the copy:', [expect.stringContaining('setup')]);
  });

  it('unknown items and an empty surgeon choice are refused', async () => {
    const procId = await seedProcedure('un', 'Unknown TKA');
    await expect(buildProcedureBundle('nope')).rejects.toThrow('That procedure no longer exists.');
    await expect(buildProcedureBundle(procId, ['dr_nobody'])).rejects.toThrow('Select at least one surgeon to copy.');
    await expect(buildSurgeonBundle('dr_nobody')).rejects.toThrow('That surgeon no longer exists.');
    await expect(buildCustomSectionBundle('cs_nobody')).rejects.toThrow('That section no longer exists.');
    await expect(buildNoteSectionBundle('ns_nobody')).rejects.toThrow('That notes section no longer exists.');
  });
});

describe('copying between the personal vault and a program', () => {
  it('a procedure bundle carries the files of the chosen surgeons and the shared ones only', async () => {
    const procId = await seedProcedure('ch', 'Chosen TKA');
    for (const id of ['dr_ch_a', 'dr_ch_b']) {
      await db.createSurgeon({ id, name: id });
      await db.upsertOverride(procId, id, { setup: `${id} setup` });
      await db.addMedia({ procedureId: procId, surgeonId: id, filePath: stagedFile(`${id}.png`, id), fileName: `${id}.png`, context: 'setup' });
    }
    await db.addMedia({ procedureId: procId, filePath: stagedFile('shared.png', 'shared'), fileName: 'shared.png', context: 'procedure' });
    const built = await buildProcedureBundle(procId, ['dr_ch_a']);
    expect([built.mediaCopied, built.bundle.procedures[0].media?.map((m) => m.file_name).sort()]).toEqual([2, ['dr_ch_a.png', 'shared.png']]);
  });

  it('a procedure with a picture crosses over, and fill keeps what the program wrote', async () => {
    const procId = await seedProcedure('pr', 'Bundle TKA');
    await db.createSurgeon({ id: 'dr_pr', name: 'Dr Pr' });
    await db.upsertOverride(procId, 'dr_pr', { setup: 'Mine', draping: 'Split' });
    await db.addMedia({ procedureId: procId, filePath: stagedFile('knee.png', 'picture bytes'), fileName: 'knee.png', context: 'procedure' });
    const built = await buildProcedureBundle(procId);
    expect([built.procName, built.mediaCopied, built.surgeonNames]).toEqual(['Bundle TKA', 1, ['Dr Pr']]);

    await inProgram();
    await importProcedureBundle(built.bundle);
    const there = (await db.getProcedures()).find((p) => p.name === 'Bundle TKA')!;
    const media = await db.getMediaForProcedure(there.id);
    expect(media.map((m) => m.file_name)).toEqual(['knee.png']);
    expect(media[0].file_path).toMatch(/procedure_media\/imported_\d+_\w{4}\.png$/);
    const drPr = (await db.getSurgeons()).find((s) => s.name === 'Dr Pr')!;
    await db.upsertOverride(there.id, drPr.id, { setup: 'Program setup', draping: '' });

    await importProcedureBundle(built.bundle, 'fill');
    expect(await db.getOverride(there.id, drPr.id)).toMatchObject({ setup: 'Program setup', draping: 'Split' });
    expect((await db.getMediaForProcedure(there.id)).length).toBe(1);
    await importProcedureBundle(built.bundle, 'replace');
    expect(await db.getOverride(there.id, drPr.id)).toMatchObject({ setup: 'Mine', draping: 'Split' });
  });

  it('a surgeon skips procedures the program lacks, fills in fill mode, and adds implants again', async () => {
    const tka = await seedProcedure('sg', 'Surgeon TKA');
    const acl = await seedProcedure('sg', 'Surgeon ACL');
    await db.createSurgeon({ id: 'dr_sg', name: 'Dr Sg' });
    await db.upsertOverride(tka, 'dr_sg', { setup: 'Incoming setup', draping: 'Incoming draping' });
    await db.upsertSteps(tka, 'dr_sg', ['Incise', 'Close']);
    await db.addImplant(tka, 'dr_sg', { implant_name: 'Femoral', size: '5' });
    await db.upsertOverride(acl, 'dr_sg', { setup: 'ACL only' });
    const publishable = await (await import('./procedureBundle')).listPublishableSurgeons(tka);
    expect(publishable).toEqual([{ id: 'dr_sg', name: 'Dr Sg' }]);

    await inProgram();
    await db.createSubspecialty({ id: 'p_sub', name: 'Knee' });
    await db.createProcedure({ id: 'p_tka', subspecialtyId: 'p_sub', name: 'surgeon tka' });
    await db.createSurgeon({ id: 'dr_sg_here', name: 'DR SG' });
    await db.upsertOverride('p_tka', 'dr_sg_here', { setup: 'Program setup' });
    const names = await db.peekVaultProcedureNames({ kind: 'workspace', workspaceId: program });

    await personal();
    const built = await buildSurgeonBundle('dr_sg', names);
    expect([built.label, built.skippedProcedures, built.bundle.preferences.map((p) => p.procedure_name)]).toEqual(['Dr Sg', 1, ['Surgeon TKA']]);

    await inProgram();
    const first = await importEntityBundle(built.bundle, 'fill');
    expect(first).toMatchObject({ applied: 1, skippedProcedures: 0, id: 'dr_sg_here' });
    expect(await db.getOverride('p_tka', 'dr_sg_here')).toMatchObject({ setup: 'Program setup', draping: 'Incoming draping' });
    expect((await db.getSteps('p_tka', 'dr_sg_here')).map((s) => s.step_text)).toEqual(['Incise', 'Close']);
    await importEntityBundle(built.bundle, 'replace');
    expect(await db.getOverride('p_tka', 'dr_sg_here')).toMatchObject({ setup: 'Incoming setup' });
    expect((await db.getImplants('p_tka', 'dr_sg_here')).map((i) => i.implant_name)).toEqual(['Femoral', 'Femoral']);
  });

  it('a custom section copied twice does not duplicate its picture', async () => {
    await db.createCustomSection({ id: 'cs_sports', name: 'Sports Reading', sectionType: 'evidence' });
    await db.saveCustomSectionContent('cs_sports', { evidence: [{ title: 'ACL study', authors: '', journal: '', year: '2020', url: '', level: '', notes: '' }], notes: 'Read first' });
    await db.addMedia({ customSectionId: 'cs_sports', filePath: stagedFile('chart.png', 'chart'), fileName: 'chart.png', context: 'evidence' });
    const built = await buildCustomSectionBundle('cs_sports');
    expect([built.label, built.mediaCopied]).toEqual(['Sports Reading', 1]);

    await inProgram();
    const { id } = await importEntityBundle(built.bundle, 'fill');
    await db.saveCustomSectionContent(id, { evidence: [], notes: 'Program notes' });
    await importEntityBundle(built.bundle, 'fill');
    expect((await db.getCustomSections('evidence')).filter((s) => s.name === 'Sports Reading').length).toBe(1);
    expect((await db.getMediaForCustomSection(id)).map((m) => m.file_name)).toEqual(['chart.png']);
    expect(await db.getCustomSectionContent(id)).toMatchObject({ notes: 'Program notes', evidence: [expect.objectContaining({ title: 'ACL study' })] });
  });

  it('a note section keeps an existing page in fill mode and adds only new attachments', async () => {
    await db.createNoteSection({ id: 'ns_rounds', name: 'Rounds' });
    await db.createNotePage({ id: 'np_plan', sectionId: 'ns_rounds', title: 'Plan' });
    const picture = (await db.addMedia({ procedureId: null, filePath: stagedFile('xray.png', 'x-ray'), fileName: 'xray.png', context: 'notes' }))!;
    const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Source text' }] }, { type: 'localImage', attrs: { src: 'x', mediaId: picture } }] };
    await db.updateNotePage('np_plan', {
      content: JSON.stringify(doc),
      attachments: [{ id: 'att_1', fileName: 'consent.pdf', filePath: stagedFile('consent.pdf', '%PDF'), uploadedAt: '2026-01-01T00:00:00.000Z' }],
    });
    const first = await buildNoteSectionBundle('ns_rounds');
    expect([first.mediaCopied, first.attachmentsSkipped]).toEqual([2, 0]);

    await inProgram();
    const { id } = await importEntityBundle(first.bundle, 'replace');
    const [page] = await db.getNotePages(id);
    const image = JSON.parse(page.content).content[1];
    expect(image.attrs.mediaId).not.toBe(picture);
    expect((await db.getMediaById(image.attrs.mediaId))?.file_name).toBe('xray.png');
    await db.updateNotePage(page.id, { content: JSON.stringify({ type: 'doc', content: [] }) });

    await personal();
    const more = JSON.parse((await db.getNotePages('ns_rounds'))[0].attachments) as db.JsonValue[];
    await db.updateNotePage('np_plan', {
      attachments: [...more, { id: 'att_2', fileName: 'op-note.docx', filePath: stagedFile('op-note.docx', 'docx'), uploadedAt: '2026-01-02T00:00:00.000Z' }],
    });
    const second = await buildNoteSectionBundle('ns_rounds');

    await inProgram();
    await importEntityBundle(second.bundle, 'fill');
    const pages = await db.getNotePages(id);
    expect(pages.map((p) => p.title)).toEqual(['Plan']);
    expect(JSON.parse(pages[0].content)).toEqual({ type: 'doc', content: [] });
    expect((JSON.parse(pages[0].attachments) as { fileName: string }[]).map((a) => a.fileName)).toEqual(['consent.pdf', 'op-note.docx']);
  });

  it('an attachment whose file is gone is counted, not copied', async () => {
    await db.createNoteSection({ id: 'ns_gone', name: 'Gone' });
    await db.createNotePage({ id: 'np_gone', sectionId: 'ns_gone', title: 'Lost' });
    await db.updateNotePage('np_gone', { attachments: [{ id: 'att_9', fileName: 'lost.pdf', filePath: join(mediaDir(), 'missing.pdf'), uploadedAt: '' }] });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const built = await buildNoteSectionBundle('ns_gone');
    expect([built.mediaCopied, built.attachmentsSkipped, built.bundle.pages[0].attachments]).toEqual([0, 1, []]);
  });

  it('a planted path outside the media folders, or a link out of them, is never read; a picture left behind keeps no foreign id', async () => {
    const secretDir = join(bridge.host.home, '.ssh');
    mkdirSync(secretDir, { recursive: true });
    const secret = join(secretDir, 'id_rsa');
    writeFileSync(secret, 'PRIVATE KEY');
    const link = join(mediaDir(), `${++serial}_notes.pdf`);
    mkdirSync(mediaDir(), { recursive: true });
    symlinkSync(secret, link);
    const inside = stagedFile('real.pdf', 'real document');
    await db.createNoteSection({ id: 'ns_plant', name: 'Planted' });
    await db.createNotePage({ id: 'np_plant', sectionId: 'ns_plant', title: 'Page' });
    await db.updateNotePage('np_plant', {
      attachments: [
        { id: 'att_a', fileName: 'id_rsa', filePath: secret, uploadedAt: '' },
        { id: 'att_b', fileName: 'dots.pdf', filePath: `${mediaDir()}/../../../../.ssh/id_rsa`, uploadedAt: '' },
        { id: 'att_c', fileName: 'notes.pdf', filePath: link, uploadedAt: '' },
        { id: 'att_d', fileName: 'real.pdf', filePath: inside, uploadedAt: '' },
      ],
    });
    const picture = await db.addMedia({ procedureId: null, filePath: secret, fileName: 'face.png', context: 'notes' });
    const doc = { type: 'doc', content: [{ type: 'localImage', attrs: { mediaId: picture, src: secret } }] };
    await db.updateNotePage('np_plant', { content: JSON.stringify(doc) });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    const built = await buildNoteSectionBundle('ns_plant');
    expect(JSON.stringify(built.bundle)).not.toContain(Buffer.from('PRIVATE KEY').toString('base64'));
    expect([built.attachmentsSkipped, built.bundle.pages[0].attachments.map((a) => a.fileName)]).toEqual([4, ['real.pdf']]);

    await inProgram();
    const taken = await db.addMedia({ procedureId: null, filePath: '', fileName: 'other.png', context: 'notes' });
    await importEntityBundle(built.bundle, 'replace');
    const page = (await db.getNotePages((await db.getNoteSections()).find((s) => s.name === 'Planted')!.id))[0];
    const nodes = typeof page.content === 'string' ? page.content : JSON.stringify(page.content);
    expect(nodes).toContain('"localImage"');
    expect(nodes).not.toContain(`"mediaId":${picture}`);
    expect(nodes).not.toContain(`"mediaId":${taken}`);
  });
});
