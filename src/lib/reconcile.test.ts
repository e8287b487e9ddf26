// The one road from a remote row to a vault row: a table of cases, and a
// randomised property test of the list grouping that stays switched on.
import { describe, expect, it } from 'vitest';
import {
  pendingKeyOf,
  reconcile,
  reconcileLists,
  reconcilePairs,
  type PendingCheck,
  type PulledTable,
  type RemoteRow,
} from './reconcile';
import { seededRandom } from './testing/seeded';

const none: PendingCheck = () => false;
const pendingOn = (...keys: string[]): PendingCheck => (entity, key) => keys.includes(`${entity}:${key}`);

describe('reconcile', () => {
  const cases: { name: string; table: PulledTable; remote: RemoteRow; pending?: PendingCheck; expected: unknown }[] = [
    {
      name: 'a live specialty is written with its defaults',
      table: 'subspecialties',
      remote: { id: 's1', name: 'Knee' },
      expected: { action: 'write', row: { name: 'Knee', sort_order: 0 } },
    },
    { name: 'a tombstone deletes', table: 'procedures', remote: { id: 'p1', deleted: true }, expected: { action: 'delete' } },
    {
      name: 'a queued push of the record keeps the local row',
      table: 'procedure_shared',
      remote: { id: 'p1', overview: 'cloud' },
      pending: pendingOn('procedure_shared:p1'),
      expected: { action: 'skip', reason: 'pending-local-edit' },
    },
    {
      name: 'a waiting local edit also wins over a tombstone',
      table: 'procedures',
      remote: { id: 'p1', deleted: true },
      pending: pendingOn('procedures:p1'),
      expected: { action: 'skip', reason: 'pending-local-edit' },
    },
    {
      name: "an override's waiting edit is keyed by procedure and surgeon",
      table: 'procedure_overrides',
      remote: { id: 'p1__s1', procedure_id: 'p1', surgeon_id: 's1' },
      pending: pendingOn('procedure_overrides:p1__s1'),
      expected: { action: 'skip', reason: 'pending-local-edit' },
    },
    {
      name: 'flags become 0 or 1 and JSON defaults fill in',
      table: 'procedure_overrides',
      remote: { id: 'p1__s1', procedure_id: 'p1', surgeon_id: 's1', tourniquet: true, txa_used: 0, postop: null },
      expected: { action: 'write', row: expect.objectContaining({ tourniquet: 1, txa_used: 0, postop: '{}', pearls: '[]', setup: '' }) },
    },
    {
      name: 'media ids of nothing become null, the display size defaults to 120',
      table: 'media',
      remote: { id: '7', procedure_id: '', surgeon_id: 's1', file_name: 'a.png' },
      expected: { action: 'write', row: expect.objectContaining({ procedure_id: null, surgeon_id: 's1', display_size: '120', media_type: 'image' }) },
    },
    ...['brisdel_theme', 'dovel_last_proc', 'dovel_last_surgeon'].map((id) => ({
      name: `the pushed preference ${id} is set`,
      table: 'app_preferences' as const,
      remote: { id, value: 'x' },
      expected: { action: 'write', row: { value: 'x' } },
    })),
    ...['brisdel_vault_salt', 'brisdel_pull_watermark_v1_u1', 'selvane_last_scope', 'brisdel_device_id'].map((id) => ({
      name: `any other preference key (${id}) is ignored`,
      table: 'app_preferences' as const,
      remote: { id, value: 'x' },
      expected: { action: 'skip', reason: 'ignored-preference' },
    })),
    { name: 'a row without id is skipped', table: 'note_pages', remote: { id: '' }, expected: { action: 'skip', reason: 'no-id' } },
  ];
  it.each(cases)('$name', ({ table, remote, pending, expected }) => {
    expect(reconcile(table, remote, pending ?? none)).toEqual(expected);
  });

  it('keys waiting edits as the outbox does', () => {
    expect(pendingKeyOf('procedure_steps', { id: 'p__s__3', procedure_id: 'p', surgeon_id: 's' })).toEqual({ entity: 'procedure_steps', key: 'p__s' });
    expect(pendingKeyOf('image_annotations', { id: '5', media_id: '5' })).toEqual({ entity: 'image_annotations', key: '5' });
    expect(pendingKeyOf('app_preferences', { id: 'brisdel_theme' })).toEqual({ entity: 'preferences', key: 'brisdel_theme' });
    expect(pendingKeyOf('surgeon_subspecialties', { surgeon_id: 's9' })).toEqual({ entity: 'surgeon_subspecialties', key: 's9' });
  });
});

describe('reconcileLists and reconcilePairs', () => {
  it('empties a list the cloud holds only as tombstones, and orders live rows', () => {
    const rows: RemoteRow[] = [
      { id: 'p__s__1', procedure_id: 'p', surgeon_id: 's', step_number: 2, step_text: 'b' },
      { id: 'p__s__2', procedure_id: 'p', surgeon_id: 's', step_number: 1, step_text: 'a' },
      { id: 'q__s__1', procedure_id: 'q', surgeon_id: 's', step_number: 1, deleted: true },
    ];
    const out = reconcileLists('procedure_steps', rows, none);
    expect(out.map((g) => [g.action, g.group.procedureId, g.group.rows.map((r) => r.step_text)])).toEqual([
      ['replace', 'p', ['a', 'b']],
      ['replace', 'q', []],
    ]);
  });

  it('gives every live cloud surgeon a pair list, empty when its pairs were removed', () => {
    const out = reconcilePairs([{ surgeon_id: 's1', subspecialty_id: 'k' }], ['s1', 's2'], pendingOn('surgeon_subspecialties:s1'));
    expect(out).toEqual([
      { surgeonId: 's1', subspecialtyIds: ['k'], action: 'skip' },
      { surgeonId: 's2', subspecialtyIds: [], action: 'replace' },
    ]);
  });


  it('property: every list appears once; skipped exactly when waiting; replaced by its live rows in order', () => {
    for (let seed = 1; seed <= 300; seed++) {
      const rand = seededRandom(seed);
      const pick = <T,>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
      const procs = ['p1', 'p2', 'p1_x'];
      const surgeons = ['s1', 's1_b', 's2'];
      const rows: RemoteRow[] = [];
      const n = Math.floor(rand() * 20);
      for (let k = 0; k < n; k++) {
        const procedure_id = pick(procs);
        const surgeon_id = pick(surgeons);
        rows.push({ id: `${procedure_id}__${surgeon_id}__${k}`, procedure_id, surgeon_id, sort_order: Math.floor(rand() * 10), deleted: rand() < 0.4, implant_name: `i${k}` });
      }
      const waiting = new Set(procs.flatMap((p) => surgeons.map((s) => `${p}__${s}`)).filter(() => rand() < 0.3));
      const out = reconcileLists('implants', rows, (entity, key) => entity === 'implants' && waiting.has(key));
      const expectedGroups = new Set(rows.map((r) => `${String(r.procedure_id)}__${String(r.surgeon_id)}`));
      const seen = out.map((g) => `${g.group.procedureId}__${g.group.surgeonId}`);
      expect(new Set(seen), `seed ${seed}`).toEqual(expectedGroups);
      expect(seen.length, `seed ${seed}`).toBe(expectedGroups.size);
      for (const g of out) {
        const key = `${g.group.procedureId}__${g.group.surgeonId}`;
        expect(g.action === 'skip', `seed ${seed} ${key}`).toBe(waiting.has(key));
        const live = rows.filter((r) => `${String(r.procedure_id)}__${String(r.surgeon_id)}` === key && !r.deleted);
        expect(g.group.rows.map((r) => r.implant_name).sort(), `seed ${seed}`).toEqual(live.map((r) => r.implant_name).sort());
        const orders = g.group.rows.map((r) => Number(r.sort_order));
        expect(orders, `seed ${seed}`).toEqual([...orders].sort((a, b) => a - b));
      }
    }
  });
});
