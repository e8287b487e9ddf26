// The research content writer on a real vault (selvane-bridge-host), through
// the store's own roads: concurrent changes, a reference gone meanwhile, a
// column that is not JSON, a read-only program and what reaches sync_outbox.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { cancelPendingEdits, flushPendingEdits, initialStoreFields, useStore } from '../store';
import {
  contentWritesSettled,
  onContentWritten,
  REFERENCE_GONE_MESSAGE,
  UNREADABLE_CONTENT_MESSAGE,
  writeProcedureContent,
  writeSectionContent,
  type ResearchContent,
} from './contentWriter';
import { EMPTY_EVIDENCE_REF } from './records';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-writer';
const get = useStore.getState;
let serial = 0;

const rowText = async (procId = 'tka') =>
  (await db.rawQuery<Record<string, unknown>>('SELECT evidence, evidence_notes, video_links, overview FROM procedure_shared WHERE procedure_id = ?', [procId]))[0];
const titles = (c: { evidence: { title: string }[] } | null | undefined) => (c?.evidence ?? []).map((r) => r.title);
const signIn = () => useStore.setState({ authUser: { id: U, email: 'w@example.test', name: 'W', role: 'surgeon' }, isAuthenticated: true });

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields(), selectedProcId: null, sharedContent: null });
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL' });
  await db.upsertSharedContent('tka', { overview: '<p>keep me</p>', evidence: [{ ...EMPTY_EVIDENCE_REF, title: 'old', id: 1 }] });
});
afterEach(() => {
  db.setScopeReadOnly(false);
  db.setBlockedWriteHandler(null);
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function openProcedure(procId: string) {
  useStore.setState({ selectedProcId: procId, sharedContent: await db.getSharedContentFull(procId) });
}

describe('changes started together', () => {
  it.each([
    ['the library road of a procedure not open', 'library', null],
    ['the tab road of the open procedure', 'tab', 'tka'],
    ['the library road of the open procedure', 'library', 'tka'],
  ] as const)('two appends and a notes change all land (%s)', async (_name, road, open) => {
    if (open) await openProcedure(open);
    const results = await Promise.all([
      writeProcedureContent('tka', road, { kind: 'appendRef', form: { title: 'first' } }),
      writeProcedureContent('tka', road, { kind: 'appendRef', form: { title: 'second' } }),
      writeProcedureContent('tka', road, { kind: 'setNotes', notes: 'notes text' }),
    ]);
    const row = await db.getSharedContentFull('tka');
    expect(titles(row)).toEqual(['old', 'first', 'second']);
    expect([row?.evidence_notes, row?.overview]).toEqual(['notes text', '<p>keep me</p>']);
    expect(titles(results[2])).toEqual(['old', 'first', 'second']);
    if (open) expect([titles(get().sharedContent), get().sharedContent?.evidence_notes]).toEqual([['old', 'first', 'second'], 'notes text']);
  });

  it('a section: references, notes and links of concurrent changes all land', async () => {
    const id = await get().addCustomSection('Reading', 'evidence');
    await Promise.all([
      writeSectionContent(id, { kind: 'appendRef', form: { title: 'a' } }),
      writeSectionContent(id, { kind: 'setNotes', notes: 'n' }),
      writeSectionContent(id, { kind: 'appendLink', url: 'https://youtu.be/x', title: '' }),
      writeSectionContent(id, { kind: 'appendRef', form: { title: 'b' } }),
    ]);
    const content = await db.getCustomSectionContent(id);
    expect([titles(content), content.notes]).toEqual([['a', 'b'], 'n']);
    expect((await db.getVideoCustomSectionContent(id)).videoLinks.map((l) => l.url)).toEqual(['https://youtu.be/x']);
  });

  it('queued notes drafts coalesce to the newest; every caller gets what was written', async () => {
    const writes = vi.spyOn(db, 'upsertSharedContent');
    const drafts = Array.from({ length: 20 }, (_, i) => writeProcedureContent('tka', 'library', { kind: 'setNotes', notes: `draft ${i}` }));
    const results = await Promise.all(drafts);
    // The first draft is already being written when the others queue.
    expect(results.slice(1).every((r) => r.notes === 'draft 19')).toBe(true);
    expect((await db.getSharedContentFull('tka'))?.evidence_notes).toBe('draft 19');
    expect(writes.mock.calls.length).toBeLessThanOrEqual(2);
  });
});

describe('a change by position', () => {
  it('acts on the reference the user saw where it now is', async () => {
    const seen = (await db.getSharedContentFull('tka'))!.evidence[0];
    await writeProcedureContent('tka', 'library', { kind: 'appendRef', form: { title: 'new' } });
    // Another view put a reference before it meanwhile.
    const row = (await db.getSharedContentFull('tka'))!;
    await db.upsertSharedContent('tka', { ...row, evidence: [{ ...EMPTY_EVIDENCE_REF, title: 'inserted', id: 9 }, ...row.evidence] });
    await writeProcedureContent('tka', 'library', { kind: 'editRef', index: 0, seen, form: { ...seen, title: 'old, edited' } });
    expect(titles(await db.getSharedContentFull('tka'))).toEqual(['inserted', 'old, edited', 'new']);
  });

  it.each([
    ['edit', 'editRef'],
    ['removal', 'removeRef'],
  ] as const)('an %s of a reference deleted meanwhile is refused and nothing changes', async (_name, kind) => {
    const seen = (await db.getSharedContentFull('tka'))!.evidence[0];
    await writeProcedureContent('tka', 'library', { kind: 'appendRef', form: { title: 'other' } });
    await writeProcedureContent('tka', 'library', { kind: 'removeRef', index: 0, seen });
    const before = await rowText();
    const change = kind === 'editRef' ? { kind, index: 0, seen, form: { title: 'x' } } : { kind, index: 0, seen };
    await expect(writeProcedureContent('tka', 'library', change)).rejects.toThrow(REFERENCE_GONE_MESSAGE);
    expect(await rowText()).toEqual(before);
  });

  it('a reference without id is found by all its members', async () => {
    await db.upsertSharedContent('acl', { evidence: [{ title: 'imported' } as never, { title: 'twin', authors: 'A' } as never] });
    const seen = { title: 'twin', authors: 'A' } as never;
    await writeProcedureContent('acl', 'library', { kind: 'removeRef', index: 5, seen });
    expect(titles(await db.getSharedContentFull('acl'))).toEqual(['imported']);
  });
});

it('a library write of the open procedure, then a field save there, keeps the library write', async () => {
  await openProcedure('tka');
  const seenByViews: ResearchContent[] = [];
  const stop = onContentWritten((t, c) => t.procId === 'tka' && seenByViews.push(c));
  await writeProcedureContent('tka', 'library', { kind: 'appendRef', form: { title: 'from the library' } });
  stop();
  await get().saveSharedField('overview', '<p>edited overview</p>');
  const row = await db.getSharedContentFull('tka');
  expect(titles(row)).toEqual(['old', 'from the library']);
  expect(row?.overview).toBe('<p>edited overview</p>');
  expect(titles(seenByViews[0])).toEqual(['old', 'from the library']);
});

it.each([
  ['open, whose read had failed', true],
  ['not open', false],
])('a list column that is not JSON: the change is refused and the row stays byte for byte (%s)', async (_name, open) => {
  await db.rawExecute('UPDATE procedure_shared SET video_links = ? WHERE procedure_id = ?', ['[{"id":1,"url":"https://x', 'tka']);
  if (open) useStore.setState({ selectedProcId: 'tka', sharedContent: null });
  const before = await rowText();
  await expect(writeProcedureContent('tka', open ? 'tab' : 'library', { kind: 'setNotes', notes: 'one keystroke' })).rejects.toThrow(UNREADABLE_CONTENT_MESSAGE);
  expect(await rowText()).toEqual(before);
});

it('in a read-only program: the exact message, the refusal stamped, nothing written', async () => {
  db.setBlockedWriteHandler(() => useStore.setState({ readOnlyBlockedAt: Date.now() }));
  db.setScopeReadOnly(true);
  const before = await rowText();
  await expect(writeProcedureContent('tka', 'library', { kind: 'appendRef', form: { title: 'x' } })).rejects.toThrow(
    new Error(db.READ_ONLY_MESSAGE),
  );
  expect(get().readOnlyBlockedAt).toBeGreaterThan(0);
  expect(await rowText()).toEqual(before);
});

it('signed in, sync_outbox ends with the last record', async () => {
  signIn();
  await openProcedure('tka');
  await Promise.all([
    writeProcedureContent('tka', 'tab', { kind: 'appendRef', form: { title: 'a' } }),
    writeProcedureContent('tka', 'library', { kind: 'appendLink', url: 'https://youtu.be/v', title: 'V' }),
    writeProcedureContent('tka', 'tab', { kind: 'setNotes', notes: 'last' }),
  ]);
  await contentWritesSettled();
  await flushPendingEdits();
  // The delayed push is queued in the background once its delay has run.
  await vi.waitFor(async () => {
    const rows = await db.rawQuery<{ entity: string; payload: string }>('SELECT entity, payload FROM sync_outbox ORDER BY id');
    const last = JSON.parse(rows.filter((r) => r.entity === 'procedure_shared').at(-1)!.payload) as { fields: db.SharedContentInput };
    expect(titles(last.fields as never)).toEqual(['old', 'a']);
    expect([last.fields.evidence_notes, last.fields.video_links?.map((l) => l.title), last.fields.overview]).toEqual(['last', ['V'], '<p>keep me</p>']);
  });
});

it('signed in, library changes of a procedure not open queue only the fields they changed as edits', async () => {
  signIn();
  await writeProcedureContent('tka', 'library', { kind: 'appendLink', url: 'https://youtu.be/v', title: 'V' });
  await writeProcedureContent('tka', 'library', { kind: 'setNotes', notes: 'notes' });
  await contentWritesSettled();
  await flushPendingEdits();
  await vi.waitFor(async () => {
    const rows = await db.rawQuery<{ stamps: string | null }>("SELECT stamps FROM sync_outbox WHERE entity = 'procedure_shared'");
    expect(rows).toHaveLength(1);
    expect(Object.keys(JSON.parse(rows[0].stamps ?? '{}') as Record<string, string>).sort()).toEqual(['deleted', 'evidence_notes', 'video_links']);
  });
});
