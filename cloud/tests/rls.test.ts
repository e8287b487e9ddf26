import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

let cloud: CloudServer;
let a: TestAccount;
let b: TestAccount;

beforeAll(async () => {
  cloud = await startCloud();
  a = await cloud.account('a');
  b = await cloud.account('b');
});
afterAll(async () => {
  await cloud?.stop();
});

describe('personal rows', () => {
  it('keeps each account to its own sync rows', async () => {
    const own = await b.client
      .from('sync_surgeons')
      .upsert({ user_id: b.id, id: 'dr_b', name: 'B', deleted: false }, { onConflict: 'user_id,id' });
    expect(own.error).toBeNull();

    expect((await a.client.from('sync_surgeons').select('*')).data).toEqual([]);
    const write = await a.client
      .from('sync_surgeons')
      .upsert({ user_id: b.id, id: 'dr_b', name: 'stolen', deleted: false }, { onConflict: 'user_id,id' });
    expect(write.error?.code).toBe('42501');
    expect(write.status).toBe(403);
    const insert = await a.client.from('sync_surgeons').insert({ user_id: b.id, id: 'dr_x', name: 'x', deleted: false });
    expect(insert.error?.code).toBe('42501');
    const upd = await a.client.from('sync_surgeons').update({ name: 'stolen' }).eq('user_id', b.id).select();
    expect(upd.data).toEqual([]);
    const del = await a.client.from('sync_surgeons').delete().eq('user_id', b.id).select();
    expect(del.data).toEqual([]);

    const still = await b.client.from('sync_surgeons').select('name').eq('id', 'dr_b').single();
    expect(still.data?.name).toBe('B');
  });
});

describe('workspace rows', () => {
  it('hides workspace rows from non-members and stamps the editor from the token', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Team', owner_id: a.id }).select('id').single();
    const wid = ws.data!.id as string;
    const w = await a.client
      .from('ws_procedures')
      .upsert(
        { workspace_id: wid, id: 'p1', name: 'THA', deleted: false, last_editor_id: b.id },
        { onConflict: 'workspace_id,id' },
      )
      .select('last_editor_id')
      .single();
    expect(w.error).toBeNull();
    expect(w.data?.last_editor_id).toBe(a.id);

    expect((await b.client.from('ws_procedures').select('*')).data).toEqual([]);
    expect((await b.client.from('workspaces').select('*').eq('id', wid)).data).toEqual([]);
    const intrude = await b.client
      .from('ws_procedures')
      .upsert({ workspace_id: wid, id: 'p2', name: 'x', deleted: false }, { onConflict: 'workspace_id,id' });
    expect(intrude.error?.code).toBe('42501');
  });

  it('lets a pending member neither approve itself nor read the workspace', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Invites', owner_id: a.id }).select('id').single();
    const wid = ws.data!.id as string;
    const inv = await a.client.from('workspace_invites').insert({ workspace_id: wid, created_by: a.id }).select('token').single();
    expect(inv.error).toBeNull();
    expect(inv.data!.token).toMatch(/^[0-9a-f]{16,}$/);

    const joined = await b.client.rpc('redeem_workspace_invite', { p_token: inv.data!.token });
    expect(joined.data).toEqual({ ok: true, status: 'pending', workspace_id: wid });

    const approve = await b.client
      .from('workspace_members')
      .update({ status: 'active', joined_at: new Date().toISOString() })
      .eq('workspace_id', wid)
      .eq('user_id', b.id)
      .select();
    expect(approve.error !== null || (approve.data ?? []).length === 0).toBe(true);
    const members = await b.client.rpc('ws_list_members', { p_workspace: wid });
    expect(members.error?.code).toBe('42501');

    const ok = await a.client
      .from('workspace_members')
      .update({ status: 'active', joined_at: new Date().toISOString() })
      .eq('workspace_id', wid)
      .eq('user_id', b.id)
      .select('status');
    expect(ok.data).toEqual([{ status: 'active' }]);
    expect((await b.client.rpc('ws_list_members', { p_workspace: wid })).data).toHaveLength(2);
  });
});

describe('workspace activity', () => {
  it('keeps a detail of up to 500 characters and refuses a longer one', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Activity', owner_id: a.id }).select('id').single();
    const row = (detail: string) => ({ workspace_id: ws.data!.id, actor_id: a.id, entity: 'procedure', entity_id: 'p1', action: 'deleted', detail });
    expect((await a.client.from('workspace_activity').insert(row('é'.repeat(500)))).error).toBeNull();
    const long = await a.client.from('workspace_activity').insert(row('x'.repeat(100_000)));
    expect(long.error?.code).toBe('23514');
  });
});
