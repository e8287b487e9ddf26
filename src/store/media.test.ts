// Media, library section and note actions on a real vault (selvane-bridge-host):
// vault rows, store fields and what reaches `sync_outbox`. The account is set
// in the store without a cloud session, so queued rows stay where they are.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { cancelPendingEdits, customSectionDelayKey, initialStoreFields, pendingEditKeys, runningEditsSettled, useStore } from './index';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-media';
const get = useStore.getState;
let serial = 0;

interface OutboxView {
  entity: string;
  op: string;
  payload: Record<string, unknown>;
  due: number;
}

async function outbox(): Promise<OutboxView[]> {
  const rows = await db.rawQuery<OutboxView & { payload: string }>(
    `SELECT entity, op, payload, next_attempt_at <= strftime('%Y-%m-%d %H:%M:%f', 'now') AS due FROM sync_outbox ORDER BY id`,
  );
  return rows.map((r) => ({ entity: r.entity, op: r.op, payload: JSON.parse(r.payload), due: Number(r.due) }));
}
/** The due rows as (entity, op, payload). */
const queued = async () => (await outbox()).filter((r) => r.due === 1).map(({ entity, op, payload }) => ({ entity, op, payload }));

const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
function stagedFile(name: string, folder = mediaDir()): string {
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  writeFileSync(path, 'bytes');
  return path;
}

const signIn = () => useStore.setState({ authUser: { id: U, email: 'm@example.test', name: 'Mo', role: 'surgeon' }, isAuthenticated: true });

async function seed() {
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields(), selectedProcId: 'tka', activeSurgeonId: 'dr_ana' });
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await seed();
  signIn();
});
afterEach(() => {
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('media rows', () => {
  it('adds a row for the open procedure and surgeon, reads the list back and waits for its push', async () => {
    const id = await get().addMedia({ filePath: stagedFile('a.jpg'), fileName: 'a.jpg', context: 'procedure' });
    expect(get().media.map((m) => [m.id, m.procedure_id, m.surgeon_id, m.media_type])).toEqual([[id, 'tka', 'dr_ana', 'image']]);
    const [push] = await queued();
    const row = push.payload.row as db.MediaItem;
    expect([push.entity, push.op, push.payload.userId, row.id, row.file_name]).toEqual(['media', 'push', U, id, 'a.jpg']);
    expect(row.cloud_id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('files a note picture under no procedure, so deleting the open procedure leaves it', async () => {
    const id = (await get().addMedia({ filePath: stagedFile('n.png'), fileName: 'n.png', context: 'notes' }))!;
    expect(get().media).toEqual([]);
    await db.deleteProcedure('tka');
    expect(await db.getMediaById(id)).toMatchObject({ procedure_id: null, surgeon_id: null, context: 'notes' });
  });

  it.each([
    ['never uploaded: its local id', null, (id: number) => String(id)],
    ['uploaded: its cloud id', 'c-77', () => 'c-77'],
  ])('deleting a row %s goes in the media delete', async (_name, cloudId, expected) => {
    const id = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'x.pdf' }))!;
    if (cloudId) await db.rawExecute('UPDATE media SET cloud_id = ? WHERE id = ?', [cloudId, id]);
    await get().deleteMedia(id);
    expect(await db.getMediaById(id)).toBeNull();
    expect(await queued()).toEqual([{ entity: 'media', op: 'delete', payload: { userId: U, id: expected(id) } }]);
  });

  it('removes the local copy in the media folder, and never a file outside it', async () => {
    const inside = stagedFile('in.jpg');
    const outside = stagedFile('keep.jpg', join(bridge.host.home, 'Documents'));
    const a = (await db.addMedia({ procedureId: 'tka', filePath: inside, fileName: 'in.jpg' }))!;
    const b = (await db.addMedia({ procedureId: 'tka', filePath: outside, fileName: 'keep.jpg' }))!;
    await get().loadMedia('tka');
    await get().deleteMedia(a);
    await get().deleteMedia(b);
    await vi.waitFor(() => expect(existsSync(inside)).toBe(false));
    expect(existsSync(outside)).toBe(true);
    expect(get().media).toEqual([]);
  });

  it('writes only the allowed columns, merges them into the store row and pushes the row read back', async () => {
    const id = (await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: '', fileName: 'x.jpg' }))!;
    await get().loadMedia('tka');
    await get().updateMediaMeta(id, { caption: 'AP view', procedure_id: 'other', id: 999 } as never);
    expect(get().media[0]).toMatchObject({ id, caption: 'AP view', procedure_id: 'tka' });
    expect(await db.getMediaById(id)).toMatchObject({ id, caption: 'AP view', procedure_id: 'tka' });
    expect((await queued()).map((r) => [r.entity, r.op, (r.payload.row as db.MediaItem).caption])).toEqual([['media', 'push', 'AP view']]);
  });

  it('reorders many rows in one store change, writing every sort order and pushing each row', async () => {
    const ids: number[] = [];
    for (let k = 0; k < 30; k++) ids.push((await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: '', fileName: `p${k}.jpg` }))!);
    await get().loadMedia('tka');
    let changes = 0;
    const stop = useStore.subscribe((s, before) => void (s.media !== before.media && changes++));
    const order = [...ids].reverse().map((id, position) => ({ id, sort_order: position }));
    await get().reorderMedia(order);
    stop();
    expect(changes).toBe(1);
    const expected = new Map(order.map((o) => [o.id, o.sort_order]));
    expect(get().media.every((m) => m.sort_order === expected.get(m.id))).toBe(true);
    for (const id of ids) expect((await db.getMediaById(id))?.sort_order).toBe(expected.get(id));
    const pushes = (await queued()).filter((r) => r.entity === 'media').map((r) => r.payload.row as db.MediaItem);
    expect(new Map(pushes.slice(-30).map((r) => [r.id, r.sort_order]))).toEqual(expected);
  });

  it('adds an annotated picture once, however often its layer is saved, and drops it with the layer', async () => {
    const id = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'xr.jpg' }))!;
    await get().saveImageAnnotation(id, { lines: [1] });
    await get().saveImageAnnotation(id, { lines: [1, 2] });
    expect(get().annotatedImageIds).toEqual([id]);
    expect(await get().getImageAnnotation(id)).toEqual({ lines: [1, 2] });
    const [push] = await queued();
    expect([push.entity, push.op, push.payload.mediaId, push.payload.layerData]).toEqual(['image_annotations', 'push', id, { lines: [1, 2] }]);
    await get().deleteImageAnnotation(id);
    expect(get().annotatedImageIds).toEqual([]);
    expect(await get().getImageAnnotation(id)).toBeNull();
    // The delete takes the place of the push not yet sent.
    expect(await queued()).toEqual([
      { entity: 'image_annotations', op: 'delete', payload: { userId: U, mediaId: id, cloudMediaId: push.payload.cloudMediaId } },
    ]);
  });
});

describe('custom library sections', () => {
  it('gives the first section sort order 0 and the next 10, pushing each', async () => {
    const first = await get().addCustomSection('Trials');
    vi.advanceTimersByTime(1);
    const second = await get().addCustomSection('Talks', 'video');
    expect(first).toBe(`cs_${Date.parse('2026-03-01T10:00:00Z')}`);
    expect(get().customSections.map((s) => [s.id, s.sort_order, s.section_type])).toEqual([
      [first, 0, 'evidence'],
      [second, 10, 'video'],
    ]);
    expect((await queued()).map((r) => r.payload.row)).toEqual([
      { id: first, name: 'Trials', sort_order: 0, section_type: 'evidence' },
      { id: second, name: 'Talks', sort_order: 10, section_type: 'video' },
    ]);
  });

  it('pushes a rename once the section edits pause, with the row as the vault holds it then', async () => {
    const id = await get().addCustomSection('Trials');
    await get().renameCustomSection(id, 'RCTs');
    await get().renameCustomSection(id, 'Meta-analyses');
    expect(get().customSections[0].name).toBe('Meta-analyses');
    expect(pendingEditKeys()).toEqual([customSectionDelayKey(id)]);
    await vi.advanceTimersByTimeAsync(1_500);
    await runningEditsSettled();
    expect((await queued()).map((r) => (r.payload.row as db.CustomSection).name)).toEqual(['Meta-analyses']);
  });

  it('a rename whose cloud change cannot be queued fails, and the vault keeps the old name', async () => {
    const id = await get().addCustomSection('Trials');
    await db.rawExecute("CREATE TEMP TRIGGER refuse_queue BEFORE INSERT ON sync_outbox BEGIN SELECT RAISE(ABORT, 'the queue is full'); END");
    try {
      await expect(get().renameCustomSection(id, 'RCTs')).rejects.toThrow('the queue is full');
    } finally {
      await db.rawExecute('DROP TRIGGER refuse_queue');
    }
    expect((await db.getCustomSections()).map((s) => s.name)).toEqual(['Trials']);
    expect(get().customSections.map((s) => s.name)).toEqual(['Trials']);
  });

  it('pushes saved references and links at once, and nothing for a section that is gone', async () => {
    const id = await get().addCustomSection('Trials');
    const latest = async () => (await queued()).map((r) => r.payload.row as db.CustomSection).at(-1)!;
    await get().saveLibrarySectionContent(id, { evidence: [{ title: 'KA trial' } as never], notes: 'read' });
    expect([(await latest()).notes, JSON.parse((await latest()).evidence ?? '[]')]).toEqual(['read', [{ title: 'KA trial' }]]);
    await get().saveLibraryVideoLinks(id, { videoLinks: [{ title: 'Talk', url: 'https://v.example/1' } as never] });
    expect(JSON.parse((await latest()).video_links ?? '[]')).toEqual([{ title: 'Talk', url: 'https://v.example/1' }]);
    expect(pendingEditKeys()).toEqual([]);
    await get()._queueSectionPush('cs_gone');
    expect(await queued()).toHaveLength(1);
  });

  it('deletes a section with its files: rows, local copies, a media delete each, selections cleared', async () => {
    const id = await get().addCustomSection('Trials');
    useStore.setState({ selectedEvidenceCustomSectionId: id, selectedVideoCustomSectionId: id });
    const path = stagedFile('paper.pdf');
    const a = (await db.addMedia({ customSectionId: id, filePath: path, fileName: 'paper.pdf', context: 'evidence' }))!;
    const b = (await db.addMedia({ customSectionId: id, filePath: '', fileName: 'b.pdf', context: 'evidence' }))!;
    await db.rawExecute('UPDATE media SET cloud_id = ? WHERE id = ?', ['c-b', b]);
    await db.addAnnotation({ mediaId: a, type: 'highlight', page: 1, anchor: {}, text: '' });
    await get().deleteCustomSection(id);

    expect(await db.getMediaForCustomSection(id)).toEqual([]);
    expect(await db.getAnnotationsForMedia(a)).toEqual([]);
    expect(get().customSections).toEqual([]);
    expect([get().selectedEvidenceCustomSectionId, get().selectedVideoCustomSectionId]).toEqual([null, null]);
    const rows = await queued();
    expect(rows.map((r) => [r.entity, r.op])).toEqual([
      ['custom_sections', 'delete'],
      ['media', 'delete'],
      ['media', 'delete'],
    ]);
    expect(rows[0].payload).toEqual({ userId: U, id });
    expect(new Set(rows.slice(1).map((r) => r.payload.id))).toEqual(new Set([String(a), 'c-b']));
    await vi.waitFor(() => expect(existsSync(path)).toBe(false));
  });
});

describe('note sections and pages', () => {
  const section = (id: string, sort_order: number): db.NoteSection => ({ id, name: id, sort_order });
  const page = (id: string, section_id: string, sort_order: number): db.NotePage => ({
    id,
    section_id,
    title: id,
    content: '{}',
    sort_order,
    attachments: '[]',
  });

  /** Two sections with two pages each, in vault and store. */
  async function seedNotes() {
    for (const [i, s] of ['s1', 's2'].entries()) {
      await db.createNoteSection({ id: s, name: s, sortOrder: (i + 1) * 10 });
      for (const n of [1, 2]) await db.createNotePage({ id: `${s}p${n}`, sectionId: s, title: `${s}p${n}`, sortOrder: n * 10 });
    }
    useStore.setState({
      noteSections: [section('s1', 10), section('s2', 20)],
      notePages: [page('s1p1', 's1', 10), page('s1p2', 's1', 20), page('s2p1', 's2', 10), page('s2p2', 's2', 20)],
    });
  }

  it('gives a new section (number of sections + 1) x 10, whatever the orders held, and selects it', async () => {
    useStore.setState({ noteSections: [section('a', 5), section('b', 99)] });
    const id = await get().addNoteSection('Fellowship');
    expect(get().noteSections.at(-1)).toEqual({ id, name: 'Fellowship', sort_order: 30, created_at: '2026-03-01T10:00:00.000Z' });
    expect(get().selectedNoteSectionId).toBe(id);
    expect(await queued()).toEqual([{ entity: 'note_sections', op: 'push', payload: { userId: U, row: { id, name: 'Fellowship', sort_order: 30 } } }]);
  });

  it('opens a new "Untitled Page" with content "{}" after the pages of its section', async () => {
    await seedNotes();
    const id = await get().addNotePage('s1');
    expect(id).toMatch(/^np_\d+$/);
    expect(get().notePages.at(-1)).toMatchObject({ id, section_id: 's1', title: 'Untitled Page', content: '{}', sort_order: 30 });
    expect(get().selectedNotePageId).toBe(id);
    expect((await db.getNotePages('s1')).at(-1)).toMatchObject({ id, title: 'Untitled Page', content: '{}' });
    expect(await queued()).toEqual([
      { entity: 'note_pages', op: 'push', payload: { userId: U, row: { id, section_id: 's1', title: 'Untitled Page', content: '{}', sort_order: 30 } } },
    ]);
  });

  it.each([
    {
      name: 'the selected section: the first remaining selected, its open page closed',
      act: () => get().deleteNoteSection('s1'),
      selected: ['s1', 's1p2'],
      after: ['s2', null],
      queued: [
        ['note_sections', 'delete', 's1'],
        ['note_pages', 'delete', 's1p1'],
        ['note_pages', 'delete', 's1p2'],
      ],
    },
    {
      name: 'another section: the selection kept',
      act: () => get().deleteNoteSection('s2'),
      selected: ['s1', 's1p2'],
      after: ['s1', 's1p2'],
      queued: [
        ['note_sections', 'delete', 's2'],
        ['note_pages', 'delete', 's2p1'],
        ['note_pages', 'delete', 's2p2'],
      ],
    },
    {
      name: 'the open page: the first remaining page of the section opens',
      act: () => get().deleteNotePage('s1p1'),
      selected: ['s1', 's1p1'],
      after: ['s1', 's1p2'],
      queued: [['note_pages', 'delete', 's1p1']],
    },
    {
      name: 'the last page of the section while open: none opens',
      act: async () => {
        await get().deleteNotePage('s2p1');
        await get().deleteNotePage('s2p2');
      },
      selected: ['s2', 's2p2'],
      after: ['s2', null],
      queued: [
        ['note_pages', 'delete', 's2p1'],
        ['note_pages', 'delete', 's2p2'],
      ],
    },
  ])('deleting $name', async ({ act, selected, after, queued: expected }) => {
    await seedNotes();
    useStore.setState({ selectedNoteSectionId: selected[0], selectedNotePageId: selected[1] });
    await act();
    expect([get().selectedNoteSectionId, get().selectedNotePageId]).toEqual(after);
    expect((await queued()).map((r) => [r.entity, r.op, r.payload.id])).toEqual(expected);
    const left = (await db.getAllNotePages()).map((p) => p.id);
    expect(get().notePages.map((p) => p.id)).toEqual(left);
  });

  it('pushes the merged page on every save, and a save that arrives after its page was deleted writes nothing', async () => {
    await seedNotes();
    await get().updateNotePage('s1p1', { content: { type: 'doc', content: [] }, title: 'Ward round' });
    expect(get().notePages[0]).toMatchObject({ title: 'Ward round', content: '{"type":"doc","content":[]}', updated_at: '2026-03-01T10:00:00.000Z' });
    expect((await db.getNotePages('s1'))[0]).toMatchObject({ title: 'Ward round', content: '{"type":"doc","content":[]}' });
    expect((await queued())[0]).toEqual({
      entity: 'note_pages',
      op: 'push',
      payload: { userId: U, row: expect.objectContaining({ id: 's1p1', section_id: 's1', title: 'Ward round', content: '{"type":"doc","content":[]}' }) },
    });

    await get().deleteNotePage('s1p2');
    await get().updateNotePage('s1p2', { title: 'late save' });
    expect(get().notePages.some((p) => p.id === 's1p2')).toBe(false);
    expect((await db.getAllNotePages()).some((p) => p.id === 's1p2')).toBe(false);
    expect((await queued()).map((r) => [r.entity, r.op])).toEqual([
      ['note_pages', 'push'],
      ['note_pages', 'delete'],
    ]);
  });

  it('renames a section in vault and store and pushes its row', async () => {
    await seedNotes();
    await get().renameNoteSection('s2', 'Clinic');
    expect(get().noteSections[1].name).toBe('Clinic');
    expect((await db.getNoteSections())[1].name).toBe('Clinic');
    expect((await queued())[0].payload.row).toEqual({ id: 's2', name: 'Clinic', sort_order: 20 });
  });
});

describe('the write rule of these actions', () => {
  it('signed out: the vault and store change, nothing is queued', async () => {
    useStore.setState({ authUser: null, isAuthenticated: false });
    const cs = await get().addCustomSection('Trials');
    await get().renameCustomSection(cs, 'RCTs');
    const ns = await get().addNoteSection('Notes');
    await get().addNotePage(ns);
    const m = (await get().addMedia({ filePath: '', fileName: 'a.jpg' }))!;
    await get().deleteMedia(m);
    await vi.advanceTimersByTimeAsync(2_000);
    await runningEditsSettled();
    expect((await db.getCustomSections()).map((s) => s.name)).toEqual(['RCTs']);
    expect(get().notePages).toHaveLength(1);
    expect(await outbox()).toEqual([]);
  });

  it('an offline program refuses each write before the store or the outbox change', async () => {
    await db.initDB({ kind: 'workspace', workspaceId: `prog-${serial}`, userId: U });
    await seed();
    await db.createNoteSection({ id: 's1', name: 's1', sortOrder: 10 });
    await db.createNotePage({ id: 'p1', sectionId: 's1', title: 'p1', sortOrder: 10 });
    const m = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'a.jpg' }))!;
    await db.createCustomSection({ id: 'cs_1', name: 'Trials', sortOrder: 0 });
    await get().loadMedia('tka');
    useStore.setState({
      noteSections: [{ id: 's1', name: 's1', sort_order: 10 }],
      notePages: [{ id: 'p1', section_id: 's1', title: 'p1', content: '{}', sort_order: 10, attachments: '[]' }],
      customSections: await db.getCustomSections(),
      selectedNoteSectionId: 's1',
      selectedNotePageId: 'p1',
    });
    const before = get();
    const attempts: Array<() => Promise<unknown>> = [
      () => get().addMedia({ filePath: '', fileName: 'b.jpg' }),
      () => get().deleteMedia(m),
      () => get().updateMediaMeta(m, { caption: 'c' }),
      () => get().saveImageAnnotation(m, { a: 1 }),
      () => get().addCustomSection('New'),
      () => get().renameCustomSection('cs_1', 'x'),
      () => get().deleteCustomSection('cs_1'),
      () => get().saveLibrarySectionContent('cs_1', { evidence: [], notes: 'x' }),
      () => get().addNoteSection('New'),
      () => get().renameNoteSection('s1', 'x'),
      () => get().deleteNoteSection('s1'),
      () => get().addNotePage('s1'),
      () => get().updateNotePage('p1', { title: 'x' }),
      () => get().deleteNotePage('p1'),
    ];
    db.setScopeReadOnly(true);
    try {
      for (const attempt of attempts) await expect(attempt()).rejects.toThrow(db.READ_ONLY_MESSAGE);
    } finally {
      db.setScopeReadOnly(false);
    }
    const after = get();
    for (const k of ['media', 'annotatedImageIds', 'customSections', 'noteSections', 'notePages', 'selectedNoteSectionId', 'selectedNotePageId'] as const) {
      expect(after[k]).toEqual(before[k]);
    }
    expect(pendingEditKeys()).toEqual([]);
    expect(await outbox()).toEqual([]);
  });
});
