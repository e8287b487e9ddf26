// Annotation changes and their undo/redo on a real vault (selvane-bridge-host):
// each case is a sequence of steps, then the document's rows, what reached
// `sync_outbox` and the two stack sizes.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { ANNOTATION_COLORS, annotationMarkFill } from './colors';
import { createAnnotationHistory, historyKeyAction, listenForHistoryKeys, type AnnotationHistory } from './history';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-notes';
let serial = 0;
let mediaId: number;

interface Queued {
  op: string;
  /** The pushed row's text, or the deleted id. */
  what: unknown;
}

async function queued(): Promise<Queued[]> {
  const rows = await db.rawQuery<{ entity: string; op: string; payload: string }>('SELECT entity, op, payload FROM sync_outbox ORDER BY id');
  return rows.map((r) => {
    const p = JSON.parse(r.payload) as { row?: { text: string; cloudMediaId: string }; id?: string };
    expect(r.entity).toBe('document_annotations');
    return { op: r.op, what: r.op === 'push' ? p.row?.text : p.id };
  });
}

/** The document's rows as (type, text, anchor, colour). */
async function rows(id: db.MediaKey = mediaId) {
  return (await db.getAnnotationsForMedia(id)).map((r) => [r.type, r.text, JSON.parse(r.anchor), r.color]);
}

const cloudIdOf = async (id: number) => (await db.getAnnotationById(id))?.cloud_id;

function historyFor(id: db.MediaKey): AnnotationHistory {
  return createAnnotationHistory({ mediaId: id, reload: () => db.getAnnotationsForMedia(id) });
}

const note = { type: 'note', page: 2, anchor: { x: 0.25, y: 0.5 }, text: 'first' };

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields(), authUser: { id: U, email: 'n@example.test', name: 'N', role: 'surgeon' } });
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'TKA' });
  mediaId = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'paper.pdf' }))!;
});
afterEach(() => {
  db.setScopeReadOnly(false);
  vi.restoreAllMocks();
});

describe('annotation history', () => {
  it.each([
    {
      name: 'add a note, change its text, undo twice, redo twice: back under a new id with the changed text',
      run: async (h: AnnotationHistory) => {
        const id = await h.create(note);
        await h.change(id, { text: 'first' }, { text: 'second' });
        await h.undo();
        expect(await rows()).toEqual([['note', 'first', { x: 0.25, y: 0.5 }, '#fde047']]);
        await h.undo();
        expect(await rows()).toEqual([]);
        await h.redo();
        await h.redo();
        const [live] = await db.getAnnotationsForMedia(mediaId);
        expect(live.id).not.toBe(id);
        expect(h.holderFor(live.id).current).toBe(live.id);
      },
      rows: [['note', 'second', { x: 0.25, y: 0.5 }, '#fde047']],
      // The first row's pushes end in its delete; the recreated row's push carries the last text.
      queue: (cloud: string[]) => [{ op: 'delete', what: cloud[0] }, { op: 'push', what: 'second' }],
      stacks: [2, 0],
    },
    {
      name: 'delete, undo: recreated with every field and pushed; redo: the recreated row deleted under its id',
      run: async (h: AnnotationHistory, cloud: string[]) => {
        const id = (await db.addAnnotation({ mediaId, type: 'highlight', page: 3, anchor: { rects: [{ x: 0.1, y: 0.2, w: 0.3, h: 0.02 }] }, color: '#93c5fd' }))!;
        await h.remove((await db.getAnnotationById(id))!);
        await h.undo();
        const [back] = await db.getAnnotationsForMedia(mediaId);
        expect([back.page, back.text]).toEqual([3, '']);
        expect((await queued()).at(-1)).toEqual({ op: 'push', what: '' });
        cloud.push((await cloudIdOf(back.id))!);
        await h.redo();
      },
      rows: [],
      queue: (cloud: string[]) => [
        { op: 'delete', what: expect.any(String) },
        { op: 'delete', what: cloud[0] },
      ],
      stacks: [1, 0],
    },
    {
      name: 'a refused vault write during undo leaves the entry on the undo stack',
      run: async (h: AnnotationHistory) => {
        await h.create(note);
        db.setScopeReadOnly(true);
        await h.undo();
        db.setScopeReadOnly(false);
        expect(console.error).toHaveBeenCalledWith('[Selvane]', 'Undo failed', expect.any(Error));
      },
      rows: [['note', 'first', { x: 0.25, y: 0.5 }, '#fde047']],
      queue: () => [{ op: 'push', what: 'first' }],
      stacks: [1, 0],
    },
    {
      name: 'a second undo while the first awaits the vault does nothing',
      run: async (h: AnnotationHistory) => {
        await h.create(note);
        await h.create({ ...note, text: 'other' });
        await Promise.all([h.undo(), h.undo()]);
      },
      rows: [['note', 'first', { x: 0.25, y: 0.5 }, '#fde047']],
      queue: (cloud: string[]) => [{ op: 'push', what: 'first' }, { op: 'delete', what: cloud[1] }],
      stacks: [1, 1],
    },
    {
      name: 'a new change empties the redo stack',
      run: async (h: AnnotationHistory) => {
        const id = await h.create(note);
        await h.change(id, { text: 'first' }, { text: 'second' });
        await h.undo();
        await h.change(id, { text: 'first' }, { text: 'third' });
        await h.redo();
      },
      rows: [['note', 'third', { x: 0.25, y: 0.5 }, '#fde047']],
      queue: () => [{ op: 'push', what: 'third' }],
      stacks: [2, 0],
    },
  ])('$name', async ({ run, rows: expectedRows, queue, stacks }) => {
    const h = historyFor(mediaId);
    const cloud: string[] = [];
    const push = vi.fn();
    h.setReload(push);
    const originalCreate = h.create;
    // Remember each created row's cloud id (made by its push) for the expected deletes.
    h.create = async (input) => {
      const id = await originalCreate(input);
      cloud.push((await cloudIdOf(id))!);
      return id;
    };
    await run(h, cloud);
    expect(await rows()).toEqual(expectedRows);
    expect(await queued()).toEqual(queue(cloud));
    expect([h.undoStack.length, h.redoStack.length]).toEqual(stacks);
    expect(h.busy).toBe(false);
  });

  it("pushes with the document's cloud id from another device as cloudMediaId", async () => {
    await db.rawExecute('UPDATE media SET cloud_id = ? WHERE id = ?', ['their-media-7', mediaId]);
    await historyFor(mediaId).create(note);
    const [row] = await db.rawQuery<{ payload: string }>('SELECT payload FROM sync_outbox');
    expect(JSON.parse(row.payload).row).toMatchObject({ cloudMediaId: 'their-media-7', media_id: mediaId, text: 'first' });
  });

  it('works on a note attachment: rows follow every step, nothing is queued, nothing fails', async () => {
    const h = historyFor('att_1765000000000_ab');
    const id = await h.create(note);
    await h.change(id, { text: 'first' }, { text: 'second' });
    await h.undo();
    await h.undo();
    await h.redo();
    await h.redo();
    const [live] = await db.getAnnotationsForMedia('att_1765000000000_ab');
    expect([live.text, live.media_id]).toEqual(['second', 'att_1765000000000_ab']);
    await h.remove(live);
    expect(await rows('att_1765000000000_ab')).toEqual([]);
    expect(await queued()).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('signed out: the vault changes, nothing is queued', async () => {
    useStore.setState({ authUser: null });
    const h = historyFor(mediaId);
    await h.create(note);
    await h.undo();
    await h.redo();
    expect(await rows()).toHaveLength(1);
    expect(await queued()).toEqual([]);
  });

  it('another document empties both stacks', async () => {
    const h = historyFor(mediaId);
    await h.create(note);
    await h.undo();
    h.reset(mediaId + 1);
    expect([h.undoStack.length, h.redoStack.length, h.mediaId]).toEqual([0, 0, mediaId + 1]);
  });
});

describe('history keys', () => {
  const input = { tagName: 'INPUT' } as unknown as EventTarget;
  const area = { tagName: 'textarea' } as unknown as EventTarget;
  it.each([
    [{ key: 'z', ctrlKey: true }, 'undo'],
    [{ key: 'Z', metaKey: true }, 'undo'],
    [{ key: 'Z', ctrlKey: true, shiftKey: true }, 'redo'],
    [{ key: 'y', ctrlKey: true }, 'redo'],
    [{ key: 'Y', metaKey: true }, 'redo'],
    [{ key: 'z' }, null],
    [{ key: 'r', ctrlKey: true }, null],
    [{ key: 'z', ctrlKey: true, target: input }, null],
    [{ key: 'y', ctrlKey: true, target: area }, null],
  ])('%o → %s', (e, action) => {
    expect(historyKeyAction({ ctrlKey: false, metaKey: false, shiftKey: false, target: null, ...e })).toBe(action);
  });

  it('suppresses the default only for history keys, and stops listening when asked', () => {
    const target = new EventTarget();
    const h = { undo: vi.fn(async () => undefined), redo: vi.fn(async () => undefined) };
    const stop = listenForHistoryKeys(target as unknown as Window, () => h);
    const press = (init: Record<string, unknown>) => {
      const e = Object.assign(new Event('keydown', { cancelable: true }), { ctrlKey: false, metaKey: false, shiftKey: false, ...init });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect([press({ key: 'y', ctrlKey: true }), press({ key: 'z', ctrlKey: true }), press({ key: 's', ctrlKey: true }), press({ key: 'r', ctrlKey: true })]).toEqual([true, true, false, false]);
    expect([h.undo.mock.calls.length, h.redo.mock.calls.length]).toEqual([1, 1]);
    stop();
    press({ key: 'z', ctrlKey: true });
    expect(h.undo).toHaveBeenCalledTimes(1);
  });
});

describe('colours', () => {
  it('gives the four picker colours their see-through fills and keeps any other', () => {
    expect(ANNOTATION_COLORS.map(annotationMarkFill)).toEqual([
      'rgba(253,224,71,0.55)',
      'rgba(134,239,172,0.55)',
      'rgba(249,168,212,0.55)',
      'rgba(147,197,253,0.55)',
    ]);
    expect([annotationMarkFill('#123456'), annotationMarkFill('')]).toEqual(['#123456', 'rgba(253,224,71,0.55)']);
  });
});
