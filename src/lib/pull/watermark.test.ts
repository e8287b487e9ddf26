// Stamps, watermarks per table, and paging past the row cap, against the
// in-memory cloud with its controlled stamp clock.
import { beforeEach, describe, expect, it } from 'vitest';
import { initDB } from '../../db';
import { installMemoryStorage } from '../../db/testing/vaultTesting';
import { createMemoryCloud } from '../testing/memoryCloud';
import { readAllByOffset, readStampedRows } from './paging';
import { compareStamps, laterStamp, stampMicros } from './stamps';
import { createPullMarks, createWatermarkTracker, pullWatermarkKey, readWatermarks, writeWatermarks } from './watermark';

const storage = installMemoryStorage();
beforeEach(() => storage.clear());

describe('stamps', () => {
  it.each([
    ['2026-01-01T10:00:00+00:00', '2026-01-01T10:00:00.5+00:00', -1],
    ['2026-01-01T10:00:00.1234+00:00', '2026-01-01T10:00:00.12345+00:00', -1],
    ['2026-01-01T10:00:00.100000Z', '2026-01-01T10:00:00.1+00:00', 0],
    ['2026-01-01T12:00:00+02:00', '2026-01-01T10:00:00Z', 0],
    ['2026-01-01T09:59:59.999999Z', '2026-01-01T10:00:00Z', -1],
    ['not a stamp', '2026-01-01T10:00:00Z', -1],
  ])('%s vs %s → %i', (a, b, expected) => {
    expect(compareStamps(a, b)).toBe(expected);
    expect(compareStamps(b, a)).toBe(-expected || 0);
  });

  it('takes the later of two, ignoring texts that are no stamp', () => {
    expect(laterStamp(null, '2026-01-01T10:00:00Z')).toBe('2026-01-01T10:00:00Z');
    expect(laterStamp('junk', null)).toBeNull();
    expect(stampMicros('2026-01-01T00:00:00.000001Z')! - stampMicros('2026-01-01T00:00:00Z')!).toBe(1n);
  });
});

describe('watermarks', () => {
  const personal = { kind: 'personal' as const, workspaceId: null };
  const program = { kind: 'workspace' as const, workspaceId: 'w9' };

  it('keys per account and scope, the active scope unless one is given', async () => {
    expect(pullWatermarkKey('u1', personal)).toBe('brisdel_pull_watermark_v1_u1');
    expect(pullWatermarkKey('u1', program)).toBe('brisdel_pull_watermark_v1_u1_ws_w9');
    await initDB({ kind: 'workspace', workspaceId: 'w7', userId: 'u1' });
    expect(pullWatermarkKey('u1')).toBe('brisdel_pull_watermark_v1_u1_ws_w7');
    await initDB({ kind: 'personal', userId: 'u1' });
    expect(pullWatermarkKey('u1')).toBe('brisdel_pull_watermark_v1_u1');
  });

  it('tracks one watermark: filter, seen, high and incremental', () => {
    const gt = (column: string, value: string) => ({ gt, where: [column, value] });
    const q = { gt, where: null as string[] | null };
    expect(createWatermarkTracker(null)).toMatchObject({ incremental: false, high: null });
    expect(createWatermarkTracker(null).filter(q)).toBe(q);
    const t = createWatermarkTracker('2026-01-01T10:00:00Z');
    expect([t.incremental, t.high]).toEqual([true, '2026-01-01T10:00:00Z']);
    expect(t.filter(q).where).toEqual(['updated_at', '2026-01-01T10:00:00Z']);
    t.seen([{ updated_at: '2026-01-01T10:00:02Z' }, { updated_at: '2026-01-01T10:00:01Z' }, { updated_at: null }]);
    expect(t.high).toBe('2026-01-01T10:00:02Z');
    // A row left for a waiting local edit keeps the mark below it.
    t.hold('2026-01-01T10:00:02Z');
    expect(t.high).toBe('2026-01-01T10:00:01Z');
    expect(createWatermarkTracker('').incremental).toBe(false);
  });

  it('reads an older single stamp as the mark of every table, and malformed text as none', () => {
    storage.setItem('k', '2026-01-01T10:00:00Z');
    const m = createPullMarks(readWatermarks('k'));
    expect([m.incremental, m.table('sync_media').watermark, m.table('sync_surgeons').watermark]).toEqual([
      true,
      '2026-01-01T10:00:00Z',
      '2026-01-01T10:00:00Z',
    ]);
    storage.setItem('k', '{not json');
    expect(createPullMarks(readWatermarks('k')).incremental).toBe(false);
  });

  it('raises each table on its own, and never writes an empty set', () => {
    const m = createPullMarks(readWatermarks('k'));
    m.table('a').seen(['2026-01-01T10:00:02Z', '2026-01-01T10:00:01Z']);
    m.table('b').seen(['2026-01-01T09:00:00Z']);
    writeWatermarks('k', m.result());
    expect(JSON.parse(storage.getItem('k')!)).toEqual({ a: '2026-01-01T10:00:02Z', b: '2026-01-01T09:00:00Z' });
    writeWatermarks('k2', createPullMarks(readWatermarks('k2')).result());
    expect(storage.getItem('k2')).toBeNull();
  });

  it('keeps a table below a row left for a waiting local edit', () => {
    storage.setItem('k', JSON.stringify({ a: '2026-01-01T10:00:00Z' }));
    const m = createPullMarks(readWatermarks('k'));
    m.table('a').seen(['2026-01-01T10:00:01Z', '2026-01-01T10:00:03Z']);
    m.table('a').hold('2026-01-01T10:00:02Z');
    expect(m.result().a).toBe('2026-01-01T10:00:01Z');
    const only = createPullMarks(readWatermarks('k'));
    only.table('a').hold('2026-01-01T10:00:05Z');
    expect(only.result().a).toBe('2026-01-01T10:00:00Z');
  });

  it('ignores stored marks for an empty vault', () => {
    storage.setItem('k', JSON.stringify({ a: '2026-01-01T10:00:00Z' }));
    const m = createPullMarks(readWatermarks('k'), true);
    expect([m.incremental, m.table('a').watermark]).toEqual([false, null]);
  });
});

describe('paging past the row cap', () => {
  const owner = { user_id: 'u1' };
  const read = (cloud: ReturnType<typeof createMemoryCloud>, since: string | null = null) =>
    readStampedRows(cloud, { table: 't', ownerColumn: 'user_id', owner: 'u1', since, pageSize: 1000 });

  it('reads 250 rows sharing one stamp through a cap of 100', async () => {
    const cloud = createMemoryCloud({ cap: 100 });
    cloud.upsert('t', Array.from({ length: 250 }, (_, k) => ({ ...owner, id: `r${String(k).padStart(3, '0')}` })), { oneStamp: true });
    expect((await read(cloud)).length).toBe(250);
  });

  it('reads rows written and changed while the pages are read, each once in its latest version', async () => {
    const cloud = createMemoryCloud({ cap: 100 });
    cloud.upsert('t', Array.from({ length: 300 }, (_, k) => ({ ...owner, id: `r${k}`, v: 1 })));
    let page = 0;
    cloud.beforePage = () => {
      if (++page === 2) {
        cloud.upsert('t', [{ ...owner, id: 'r5', v: 2 }, { ...owner, id: 'new', v: 1 }]);
      }
    };
    const rows = await read(cloud);
    expect(rows.length).toBe(301);
    expect(rows.find((r) => r.id === 'r5')?.v).toBe(2);
    expect(new Set(rows.map((r) => r.id)).size).toBe(301);
  });

  it('asks once when nothing is newer than the watermark', async () => {
    const cloud = createMemoryCloud();
    cloud.upsert('t', [{ ...owner, id: 'a' }]);
    const [a] = cloud.rows('t');
    expect(await read(cloud, String(a.updated_at))).toEqual([]);
    expect(cloud.requests.length).toBe(1);
  });

  it('reads a table without stamps by offset until an empty page', async () => {
    const cloud = createMemoryCloud({ cap: 7 });
    for (let s = 0; s < 10; s++) cloud.setPairs('pairs', owner, `s${s}`, ['a', 'b']);
    const rows = await readAllByOffset(cloud, { table: 'pairs', ownerColumn: 'user_id', owner: 'u1', order: ['surgeon_id', 'subspecialty_id'] });
    expect(rows.length).toBe(20);
  });
});
