import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

let cloud: CloudServer;
let a: TestAccount;
const rows = [
  { id: 's1', name: 'Hip', sort_order: 1 },
  { id: 's2', name: 'Knee', sort_order: 2 },
  { id: 's3', name: 'Shoulder', sort_order: 3 },
  { id: 's4', name: 'hand and wrist', sort_order: 4 },
  { id: 's5', name: null, sort_order: 5 },
];

beforeAll(async () => {
  cloud = await startCloud();
  a = await cloud.account('rest');
  const { error } = await a.client
    .from('sync_subspecialties')
    .upsert(rows.map((r) => ({ ...r, user_id: a.id, deleted: false })), { onConflict: 'user_id,id' });
  expect(error).toBeNull();
});
afterAll(async () => {
  await cloud?.stop();
});

const ids = (data: { id: string }[] | null) => (data ?? []).map((r) => r.id);

describe('filters', () => {
  const table = () => a.client.from('sync_subspecialties').select('id');
  const cases: [string, () => PromiseLike<{ data: { id: string }[] | null; error: unknown }>, string[]][] = [
    ['eq', () => table().eq('name', 'Knee'), ['s2']],
    ['neq', () => table().neq('name', 'Knee').order('id'), ['s1', 's3', 's4']],
    ['gt', () => table().gt('sort_order', 3).order('id'), ['s4', 's5']],
    ['gte', () => table().gte('sort_order', 3).order('id'), ['s3', 's4', 's5']],
    ['lt', () => table().lt('sort_order', 2), ['s1']],
    ['lte', () => table().lte('sort_order', 2).order('id'), ['s1', 's2']],
    ['like', () => table().like('name', '%ee%'), ['s2']],
    ['ilike', () => table().ilike('name', 'HAND%'), ['s4']],
    ['like: * is %, _ is one character', () => table().like('id', 's_*').order('id'), ['s1', 's2', 's3', 's4', 's5']],
    ['like: a backslash escape reaches PostgreSQL', () => table().like('id', 's\\_%'), []],
    ['is null', () => table().is('name', null), ['s5']],
    ['in', () => table().in('id', ['s1', 's3', 'nope']).order('id'), ['s1', 's3']],
    ['or', () => table().or('name.eq.Hip,sort_order.gte.4').order('id'), ['s1', 's4', 's5']],
    ['not', () => table().not('name', 'is', null).lt('sort_order', 3).order('id'), ['s1', 's2']],
  ];
  it.each(cases)('%s', async (_name, run, expected) => {
    const { data, error } = await run();
    expect(error).toBeNull();
    expect(ids(data)).toEqual(expected);
  });

  it('orders, limits and pages with a count', async () => {
    const desc = await a.client.from('sync_subspecialties').select('id').order('sort_order', { ascending: false }).limit(2);
    expect(ids(desc.data)).toEqual(['s5', 's4']);
    const page = await a.client
      .from('sync_subspecialties')
      .select('id', { count: 'exact' })
      .order('sort_order')
      .range(1, 2);
    expect(ids(page.data)).toEqual(['s2', 's3']);
    expect(page.count).toBe(5);
    const nulls = await a.client.from('sync_subspecialties').select('id').order('name', { nullsFirst: true }).limit(1);
    expect(ids(nulls.data)).toEqual(['s5']);
  });

  it('answers a clear error for an unknown column or table', async () => {
    const col = await a.client.from('sync_subspecialties').select('id').eq('nope', 1);
    expect(col.error?.code).toBe('42703');
    const tbl = await a.client.from('no_such_table').select('*');
    expect(tbl.status).toBe(404);
    expect(tbl.error?.message).toContain('no_such_table');
  });
});

describe('single objects', () => {
  it('answers one row as an object and 406 for none or many', async () => {
    const one = await a.client.from('sync_subspecialties').select('id,name').eq('id', 's2').single();
    expect(one.data).toEqual({ id: 's2', name: 'Knee' });
    const none = await a.client.from('sync_subspecialties').select('id').eq('id', 'zzz').single();
    expect(none.status).toBe(406);
    expect(none.error?.code).toBe('PGRST116');
    const many = await a.client.from('sync_subspecialties').select('id').single();
    expect(many.status).toBe(406);
    const maybe = await a.client.from('sync_subspecialties').select('id').eq('id', 'zzz').maybeSingle();
    expect(maybe.error).toBeNull();
    expect(maybe.data).toBeNull();
  });

  it('rolls back a write whose single answer is not exactly one row', async () => {
    const r = await a.client.from('sync_subspecialties').update({ name: 'renamed' }).lt('sort_order', 3).select().single();
    expect(r.status).toBe(406);
    const check = await a.client.from('sync_subspecialties').select('name').eq('id', 's1').single();
    expect(check.data?.name).toBe('Hip');
  });
});

describe('writes', () => {
  it('upserts on the conflict target with the union of columns, merging duplicates', async () => {
    const first = await a.client
      .from('sync_procedures')
      .upsert(
        [
          { user_id: a.id, id: 'p1', name: 'THA', sort_order: 1, deleted: false },
          { user_id: a.id, id: 'p2', name: 'TKA', body_part: 'knee', deleted: false },
        ],
        { onConflict: 'user_id,id' },
      )
      .select('id,name,sort_order,body_part')
      .order('id');
    expect(first.error).toBeNull();
    expect(first.data).toEqual([
      { id: 'p1', name: 'THA', sort_order: 1, body_part: null },
      { id: 'p2', name: 'TKA', sort_order: null, body_part: 'knee' },
    ]);
    const second = await a.client
      .from('sync_procedures')
      .upsert({ user_id: a.id, id: 'p1', name: 'Total hip', deleted: false }, { onConflict: 'user_id,id' })
      .select('id,name,sort_order')
      .single();
    expect(second.data).toEqual({ id: 'p1', name: 'Total hip', sort_order: 1 });
    const all = await a.client.from('sync_procedures').select('id', { count: 'exact', head: true });
    expect(all.count).toBe(2);
  });

  it('inserts, updates and deletes with filters, answering minimal or the rows', async () => {
    const ins = await a.client.from('sync_note_sections').insert({ user_id: a.id, id: 'n1', name: 'A', deleted: false });
    expect(ins.error).toBeNull();
    expect(ins.status).toBe(201);
    expect(ins.data).toBeNull();
    const dup = await a.client.from('sync_note_sections').insert({ user_id: a.id, id: 'n1', name: 'B', deleted: false });
    expect(dup.status).toBe(409);
    expect(dup.error?.code).toBe('23505');
    const upd = await a.client.from('sync_note_sections').update({ name: 'C' }).eq('id', 'n1').select('name');
    expect(upd.data).toEqual([{ name: 'C' }]);
    const del = await a.client.from('sync_note_sections').delete().eq('id', 'n1').select('id');
    expect(del.data).toEqual([{ id: 'n1' }]);
    expect((await a.client.from('sync_note_sections').select('id')).data).toEqual([]);
  });

  it('stamps updated_at on every write, whatever the client sends', async () => {
    const t0 = '2001-01-01T00:00:00Z';
    const w1 = await a.client
      .from('sync_surgeons')
      .upsert({ user_id: a.id, id: 'dr_a', name: 'A', deleted: false, updated_at: t0 }, { onConflict: 'user_id,id' })
      .select('updated_at')
      .single();
    expect(new Date(w1.data!.updated_at).getFullYear()).toBeGreaterThan(2020);
    const w2 = await a.client
      .from('sync_surgeons')
      .upsert({ user_id: a.id, id: 'dr_a', name: 'B', deleted: false, updated_at: t0 }, { onConflict: 'user_id,id' })
      .select('updated_at')
      .single();
    expect(new Date(w2.data!.updated_at).getTime()).toBeGreaterThan(new Date(w1.data!.updated_at).getTime());
  });
});

describe('embedded relations and remote procedures', () => {
  it('embeds the to-one workspace of a membership and the to-many members of a workspace', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Ortho program', owner_id: a.id }).select().single();
    expect(ws.error).toBeNull();
    const mine = await a.client
      .from('workspace_members')
      .select('role,status,workspace_id,workspaces(id,name,program_name)')
      .eq('user_id', a.id);
    expect(mine.error).toBeNull();
    expect(mine.data).toEqual([
      {
        role: 'owner',
        status: 'active',
        workspace_id: ws.data!.id,
        workspaces: { id: ws.data!.id, name: 'Ortho program', program_name: '' },
      },
    ]);
    const back = await a.client.from('workspaces').select('name, members:workspace_members(user_id,role)').eq('id', ws.data!.id).single();
    expect(back.data).toEqual({ name: 'Ortho program', members: [{ user_id: a.id, role: 'owner' }] });
  });

  it('calls remote procedures with named arguments', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Second', owner_id: a.id }).select('id').single();
    const members = await a.client.rpc('ws_list_members', { p_workspace: ws.data!.id });
    expect(members.error).toBeNull();
    expect(members.data).toHaveLength(1);
    expect(members.data[0]).toMatchObject({ user_id: a.id, role: 'owner', status: 'active' });
    const bad = await a.client.rpc('redeem_workspace_invite', { p_token: 'ffffffffffffffff0000' });
    expect(bad.data).toEqual({ ok: false, error: 'invalid_or_revoked' });
    const anon = await cloud.client().rpc('redeem_workspace_invite', { p_token: 'ffffffffffffffff0000' });
    expect(anon.data).toEqual({ ok: false, error: 'not_signed_in' });
    const missing = await a.client.rpc('no_such_function', {});
    expect(missing.status).toBe(404);
  });
});

describe('gateway', () => {
  it('refuses a bad token with 401 PGRST301 and anonymous table reads with 401', async () => {
    const res = await fetch(`${cloud.url}/rest/v1/sync_subspecialties?select=id`, {
      headers: { apikey: cloud.anonKey, Authorization: 'Bearer not.a.jwt' },
    });
    expect(res.status).toBe(401);
    expect((await res.json()).code).toBe('PGRST301');
    const anon = await cloud.client().from('sync_subspecialties').select('id');
    expect(anon.status).toBe(401);
    expect(anon.error?.code).toBe('42501');
  });

  it('answers 503 while the test switch is on', async () => {
    await cloud.hook('rest-status', { status: 503 });
    try {
      const r = await fetch(`${cloud.url}/rest/v1/sync_subspecialties?select=id`, {
        method: 'POST',
        headers: { apikey: cloud.anonKey, Authorization: `Bearer ${a.accessToken}`, 'Content-Type': 'application/json' },
        body: '{}',
      });
      expect(r.status).toBe(503);
    } finally {
      await cloud.hook('rest-status', { status: 0 });
    }
    expect((await a.client.from('sync_subspecialties').select('id')).error).toBeNull();
  });

  it('caps every answer at the configured row limit', async () => {
    const small = await startCloud({ SELVANE_CLOUD_MAX_ROWS: '3' });
    try {
      const b = await small.account();
      await b.client
        .from('sync_subspecialties')
        .upsert(rows.map((r) => ({ ...r, user_id: b.id, deleted: false })), { onConflict: 'user_id,id' });
      const all = await b.client.from('sync_subspecialties').select('id').order('id');
      expect(ids(all.data)).toEqual(['s1', 's2', 's3']);
      const limited = await b.client.from('sync_subspecialties').select('id').order('id').limit(2);
      expect(ids(limited.data)).toEqual(['s1', 's2']);
    } finally {
      await small.stop();
    }
  });
});
