// The gallery's side of saving a plan: one plan row per source, replaced on
// each save, removed when the plan is cleared, placed after its source; a plan
// id that names some other row (synced from another device) is never used.
import { describe, expect, it } from 'vitest';
import type { MediaItem, MediaUpdate } from '../../db';
import { makeOnSavePlan, type PlanLinkStore } from './planLinks';

function fakeStore(initial: Partial<MediaItem>[]) {
  let id = 500;
  let media: MediaItem[] = initial.map((m, i) => ({
    id: i + 1, procedure_id: 'tka', surgeon_id: null, file_name: 'x.png', file_path: '/m/x.png', media_type: 'image',
    created_at: `2026-01-0${i + 1}T00:00:00Z`, context: 'xray_preop', custom_section_id: null, storage_path: null, sort_order: i,
    ...m,
  }));
  const writes: { id: number; fields: MediaUpdate }[] = [];
  const reorders: { id: number; sort_order: number }[][] = [];
  const store: PlanLinkStore = {
    media: () => media,
    selectedProcId: () => 'tka',
    userId: () => null,
    addMedia: async ({ filePath, fileName, context }) => {
      media = [...media, { ...media[0], id: ++id, file_path: filePath, file_name: fileName, context, sort_order: undefined, created_at: '2026-02-01T00:00:00Z' }];
      return id;
    },
    deleteMedia: async (mid) => {
      media = media.filter((m) => m.id !== mid);
    },
    updateMediaMeta: async (mid, fields) => {
      writes.push({ id: mid, fields });
      media = media.map((m) => (m.id === mid ? { ...m, ...fields } : m));
    },
    reorderMedia: async (order) => {
      reorders.push([...order]);
      const places = new Map(order.map((o) => [o.id, o.sort_order]));
      media = media.map((m) => (places.has(m.id) ? { ...m, sort_order: places.get(m.id) } : m));
    },
  };
  return { store, media: () => media, writes, reorders };
}

const png = () => new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });

describe('saving a plan from the gallery', () => {
  it('adds one plan row after its source, then replaces its file on the next save', async () => {
    const f = fakeStore([{ file_name: '1_knee AP.png' }, { file_name: '2_hip.png' }]);
    const save = makeOnSavePlan(f.store, { desktopShell: false });
    const source = f.media()[0];
    const first = await save(source, png(), null);
    expect(first).toBe(501);
    expect(f.media().find((m) => m.id === 501)?.file_name).toBe('knee_AP_plan.png');
    const order = [...f.media()].sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0)).map((m) => m.id);
    expect(order).toEqual([1, 501, 2]);
    const pathBefore = f.media().find((m) => m.id === 501)!.file_path;

    const second = await save(source, png(), first);
    expect(second).toBe(first);
    expect(f.media().filter((m) => m.file_name.endsWith('_plan.png'))).toHaveLength(1);
    expect(f.media().find((m) => m.id === 501)!.file_path).not.toBe(pathBefore);
  });

  it('places a new plan before many pictures in one reorder, not a write per row', async () => {
    const f = fakeStore(Array.from({ length: 20 }, (_, k) => ({ file_name: `${k}.png` })));
    const id = await makeOnSavePlan(f.store, { desktopShell: false })(f.media()[0], png(), null);
    expect(f.writes).toEqual([]);
    expect(f.reorders).toHaveLength(1);
    const order = [...f.media()].sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0)).map((m) => m.id);
    expect(order).toEqual([1, id, ...Array.from({ length: 19 }, (_, k) => k + 2)]);
  });

  it('removes the plan row when the plan has no objects', async () => {
    const f = fakeStore([{ file_name: 'knee.png' }, { file_name: 'knee_plan.png' }]);
    expect(await makeOnSavePlan(f.store, { desktopShell: false })(f.media()[0], null, 2)).toBeNull();
    expect(f.media().map((m) => m.id)).toEqual([1]);
  });

  it.each([
    ['an unrelated picture', { file_name: 'hip.png' }],
    ['a plan of another context', { file_name: 'hip_plan.png', context: 'positioning' }],
  ])('leaves %s named by a synced plan id untouched', async (_name, other) => {
    const f = fakeStore([{ file_name: 'knee.png' }, other]);
    const before = structuredClone(f.media()[1]);
    const save = makeOnSavePlan(f.store, { desktopShell: false });
    const id = await save(f.media()[0], png(), 2);
    expect(id).toBe(501);
    expect(f.media().find((m) => m.id === 2)).toMatchObject({ file_name: before.file_name, file_path: before.file_path });
    expect(await save(f.media()[0], null, 2)).toBeNull();
    expect(f.media().some((m) => m.id === 2)).toBe(true);
  });
});
