import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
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
  for (const acct of [a, b]) await acct?.client.removeAllChannels();
  await cloud?.stop();
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function subscribe(channel: RealtimeChannel): Promise<string> {
  return new Promise((resolve) => {
    channel.subscribe((status) => {
      if (status !== 'CLOSED') resolve(status);
    });
  });
}

async function waitFor(check: () => boolean, ms = 4000) {
  const end = Date.now() + ms;
  while (!check() && Date.now() < end) await sleep(25);
  return check();
}

async function withToken(acct: TestAccount) {
  await acct.client.realtime.setAuth(acct.accessToken);
  return acct.client;
}

describe('personal channel', () => {
  it('delivers one event for a committed write, to the matching binding only', async () => {
    const client = await withToken(a);
    const events: { binding: string; table: string; type: string; id: unknown }[] = [];
    const ch = client.channel(`slvt-sync-${a.id}`);
    for (const table of ['sync_surgeons', 'sync_procedures']) {
      ch.on('postgres_changes', { event: '*', schema: 'public', table, filter: `user_id=eq.${a.id}` }, (p) =>
        events.push({ binding: table, table: p.table, type: p.eventType, id: (p.new as { id?: string }).id }),
      );
    }
    expect(await subscribe(ch)).toBe('SUBSCRIBED');

    await b.client
      .from('sync_surgeons')
      .upsert({ user_id: b.id, id: 'dr_b', name: 'B', deleted: false }, { onConflict: 'user_id,id' });
    const w = await a.client
      .from('sync_surgeons')
      .upsert({ user_id: a.id, id: 'dr_a', name: 'A', deleted: false }, { onConflict: 'user_id,id' });
    expect(w.error).toBeNull();
    expect(await waitFor(() => events.length > 0)).toBe(true);
    await sleep(300);
    expect(events).toEqual([{ binding: 'sync_surgeons', table: 'sync_surgeons', type: 'INSERT', id: 'dr_a' }]);

    await a.client.from('sync_surgeons').update({ name: 'A2' }).eq('id', 'dr_a');
    expect(await waitFor(() => events.length === 2)).toBe(true);
    expect(events[1]).toMatchObject({ binding: 'sync_surgeons', type: 'UPDATE' });
    await client.removeChannel(ch);
  });

  it("refuses another account's channel", async () => {
    const client = await withToken(a);
    const ch = client.channel(`slvt-sync-${b.id}`);
    ch.on('postgres_changes', { event: '*', schema: 'public', table: 'sync_surgeons' }, () => {});
    expect(await subscribe(ch)).toBe('CHANNEL_ERROR');
    await client.removeChannel(ch);
  });

  it('keeps a channel across a token refresh and closes it for a token of another account', async () => {
    // Tokens live 2 s here: events after that flow only because the channel took the refreshed token.
    const short = await startCloud({ SELVANE_CLOUD_JWT_EXP: '2' });
    try {
      const acct = await short.account('refresh');
      const other = await short.account('other');
      await acct.client.realtime.setAuth(acct.accessToken);
      const got: string[] = [];
      const statuses: string[] = [];
      const ch = acct.client.channel(`slvt-sync-${acct.id}`);
      ch.on('postgres_changes', { event: '*', schema: 'public', table: 'sync_surgeons', filter: `user_id=eq.${acct.id}` }, (p) =>
        got.push((p.new as { id: string }).id),
      );
      ch.subscribe((status) => statuses.push(status));
      expect(await waitFor(() => statuses.includes('SUBSCRIBED'))).toBe(true);

      await sleep(2100);
      const refreshed = await acct.client.auth.refreshSession();
      expect(refreshed.error).toBeNull();
      await acct.client.realtime.setAuth(refreshed.data.session!.access_token);
      await sleep(200);
      const write = (id: string) =>
        acct.client.from('sync_surgeons').upsert({ user_id: acct.id, id, name: id, deleted: false }, { onConflict: 'user_id,id' });
      expect((await write('after_refresh')).error).toBeNull();
      expect(await waitFor(() => got.includes('after_refresh'))).toBe(true);

      const otherToken = (await other.client.auth.refreshSession()).data.session!.access_token;
      await acct.client.realtime.setAuth(otherToken);
      expect(await waitFor(() => statuses.includes('CLOSED'))).toBe(true);
      await write('after_other_token');
      await sleep(500);
      expect(got).toEqual(['after_refresh']);
      await acct.client.removeAllChannels();
    } finally {
      await short.stop();
    }
  });

  it('answers every join, also one whose members have the wrong type', async () => {
    const socket = new WebSocket(`${cloud.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${cloud.anonKey}&vsn=2.0.0`);
    await new Promise((r, j) => socket.once('open', r).once('error', j));
    const replies = new Map<string, { status: string; response: { reason?: string } }>();
    socket.on('message', (raw) => {
      const [, ref, , event, payload] = JSON.parse(String(raw));
      if (event === 'phx_reply') replies.set(ref, payload);
    });
    const topic = `realtime:slvt-sync-${a.id}`;
    const joins: [string, unknown][] = [
      ['1', { access_token: 5 }],
      ['2', { access_token: a.accessToken, config: 'x' }],
      ['3', { access_token: a.accessToken, config: { postgres_changes: [{ event: '*', schema: 'public', table: 7 }] } }],
      ['4', { access_token: a.accessToken, config: { presence: { enabled: 'yes' }, postgres_changes: [] } }],
    ];
    for (const [ref, payload] of joins) socket.send(JSON.stringify([ref, ref, topic, 'phx_join', payload]));
    expect(await waitFor(() => replies.size === joins.length)).toBe(true);
    expect(joins.map(([ref]) => replies.get(ref)?.status)).toEqual(['error', 'error', 'error', 'ok']);
    expect(replies.get('3')?.response.reason).toBe('invalid postgres_changes table: it must be text');
    socket.close();
  });

  it('refuses a stale token', async () => {
    const short = await startCloud({ SELVANE_CLOUD_JWT_EXP: '1' });
    try {
      const acct = await short.account();
      await sleep(1500);
      await acct.client.realtime.setAuth(acct.accessToken);
      const ch = acct.client.channel(`slvt-sync-${acct.id}`);
      ch.on('postgres_changes', { event: '*', schema: 'public', table: 'sync_surgeons' }, () => {});
      expect(await subscribe(ch)).toBe('CHANNEL_ERROR');
      await acct.client.removeAllChannels();
    } finally {
      await short.stop();
    }
  });
});

describe('workspace channel', () => {
  let wid: string;
  beforeAll(async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'RT', owner_id: a.id }).select('id').single();
    wid = ws.data!.id;
  });

  function presenceChannel(client: SupabaseClient, key: string) {
    return client.channel(`slvt-ws-${wid}`, { config: { presence: { key } } });
  }

  it('subscribes an active member, refuses a non-member, and carries workspace changes', async () => {
    const ca = await withToken(a);
    const got: string[] = [];
    const ch = ca.channel(`slvt-ws-${wid}`);
    ch.on('postgres_changes', { event: '*', schema: 'public', table: 'ws_procedures', filter: `workspace_id=eq.${wid}` }, (p) =>
      got.push((p.new as { id: string }).id),
    );
    expect(await subscribe(ch)).toBe('SUBSCRIBED');

    const cb = await withToken(b);
    const outsider = cb.channel(`slvt-ws-${wid}`);
    outsider.on('postgres_changes', { event: '*', schema: 'public', table: 'ws_procedures' }, () => {});
    expect(await subscribe(outsider)).toBe('CHANNEL_ERROR');
    await cb.removeChannel(outsider);

    await a.client
      .from('ws_procedures')
      .upsert({ workspace_id: wid, id: 'p1', name: 'THA', deleted: false }, { onConflict: 'workspace_id,id' });
    expect(await waitFor(() => got.length === 1)).toBe(true);
    expect(got).toEqual(['p1']);
    await ca.removeChannel(ch);
  });

  it('reports presence joins and leaves keyed by the account id from the token', async () => {
    // make b an active member
    const inv = await a.client.from('workspace_invites').insert({ workspace_id: wid, created_by: a.id }).select('token').single();
    await b.client.rpc('redeem_workspace_invite', { p_token: inv.data!.token });
    await a.client.from('workspace_members').update({ status: 'active', joined_at: new Date().toISOString() }).eq('workspace_id', wid).eq('user_id', b.id);

    cloud.sql(`update public.profiles set name = case when id = '${a.id}' then 'A' else 'B' end where id in ('${a.id}', '${b.id}')`);

    const ca = await withToken(a);
    const cb = await withToken(b);
    const joins: string[] = [];
    const leaves: string[] = [];
    const chA = presenceChannel(ca, a.id);
    chA.on('presence', { event: 'join' }, ({ key }) => joins.push(key));
    chA.on('presence', { event: 'leave' }, ({ key }) => leaves.push(key));
    expect(await subscribe(chA)).toBe('SUBSCRIBED');
    await chA.track({ userId: a.id, name: 'A', editing: null });

    const chB = presenceChannel(cb, 'pretending-to-be-someone-else');
    expect(await subscribe(chB)).toBe('SUBSCRIBED');
    // The sender's meta names another account: the server's record of the socket's account wins.
    expect(await chB.track({ userId: a.id, name: 'Your session expired', editing: { entity: 'procedure', entityId: 'p1' } })).toBe('ok');
    expect(await waitFor(() => joins.includes(b.id))).toBe(true);
    expect(joins).not.toContain('pretending-to-be-someone-else');
    const state = chA.presenceState<{ name: string; userId: string; editing: unknown }>();
    expect(state[b.id]?.[0]).toMatchObject({ userId: b.id, name: 'B', editing: { entity: 'procedure', entityId: 'p1' } });
    expect(state[a.id]?.[0]?.name).toBe('A');

    await chB.untrack();
    expect(await waitFor(() => leaves.includes(b.id))).toBe(true);
    await cb.removeChannel(chB);
    await ca.removeChannel(chA);
  });
  it('gives a removed member no presence: it cannot track, and its socket hears nothing more', async () => {
    const c = await cloud.account('c');
    const member = (id: string, status: string) =>
      cloud.sql(`insert into public.workspace_members (workspace_id, user_id, role, status, joined_at) values ('${wid}', '${id}', 'member', '${status}', now())
                 on conflict (workspace_id, user_id) do update set status = excluded.status`);
    member(b.id, 'active');
    member(c.id, 'active');
    const chA = presenceChannel(await withToken(a), a.id);
    const heardByA: string[] = [];
    chA.on('presence', { event: 'join' }, ({ key }) => heardByA.push(key));
    const chB = presenceChannel(await withToken(b), b.id);
    const chC = presenceChannel(await withToken(c), c.id);
    const heardByC: unknown[] = [];
    chC.on('presence', { event: 'join' }, ({ newPresences }) => heardByC.push(...newPresences));
    for (const ch of [chA, chB, chC]) expect(await subscribe(ch)).toBe('SUBSCRIBED');

    member(b.id, 'removed');
    expect(await chB.track({ userId: b.id, name: 'B', editing: null })).toBe('error');

    member(c.id, 'removed');
    expect(await chA.track({ userId: a.id, name: 'A', editing: { entity: 'procedure', entityId: 'after-removal' } })).toBe('ok');
    expect(await waitFor(() => chC.state === 'closed')).toBe(true);
    expect(JSON.stringify(heardByC)).not.toContain('after-removal');
    expect(heardByA).not.toContain(b.id);
    await c.client.removeAllChannels();
  });

  it('checks membership afresh for every presence message: a member removed mid-session hears nothing and is heard by nobody', async () => {
    const [keep, stay, part, gone, late] = await Promise.all(['keep', 'stay', 'part', 'gone', 'late'].map((l) => cloud.account(l)));
    const setStatus = (id: string, status: string) =>
      cloud.sql(`insert into public.workspace_members (workspace_id, user_id, role, status, joined_at) values ('${wid}', '${id}', 'member', '${status}', now())
                 on conflict (workspace_id, user_id) do update set status = excluded.status`);
    for (const m of [keep, stay, part, gone, late]) setStatus(m.id, 'active');
    const topic = `realtime:slvt-ws-${wid}`;
    type Frame = { ref: string | null; event: string; payload: Record<string, Record<string, unknown>> };

    async function peer(acct: TestAccount) {
      const socket = new WebSocket(`${cloud.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${cloud.anonKey}&vsn=2.0.0`);
      await new Promise((r, j) => socket.once('open', r).once('error', j));
      const frames: Frame[] = [];
      socket.on('message', (raw) => {
        const [, ref, t, event, payload] = JSON.parse(String(raw));
        if (t === topic) frames.push({ ref, event, payload });
      });
      let n = 0;
      const send = async (event: string, payload: unknown) => {
        const ref = String(++n);
        socket.send(JSON.stringify(['1', ref, topic, event, payload]));
        expect(await waitFor(() => frames.some((f) => f.ref === ref && f.event === 'phx_reply'), 8000)).toBe(true);
        return frames.find((f) => f.ref === ref && f.event === 'phx_reply')!.payload.status as unknown as string;
      };
      const presence = (f: Frame) => f.event === 'presence_diff' || f.event === 'presence_state';
      return {
        frames,
        socket,
        join: () => send('phx_join', { access_token: acct.accessToken, config: { presence: { enabled: true, key: '' }, postgres_changes: [] } }),
        track: (meta: object) => send('presence', { type: 'presence', event: 'track', payload: meta }),
        untrack: () => send('presence', { type: 'presence', event: 'untrack' }),
        leave: () => send('phx_leave', {}),
        sawJoin: (id: string, from = 0) => frames.slice(from).some((f) => f.event === 'presence_diff' && id in f.payload.joins),
        sawLeave: (id: string, from = 0) => frames.slice(from).some((f) => f.event === 'presence_diff' && id in f.payload.leaves),
        presenceFrom: (from: number) => frames.slice(from).filter(presence),
      };
    }

    const [pk, ps, pp, pg] = await Promise.all([peer(keep), peer(stay), peer(part), peer(gone)]);
    for (const [p, who] of [[pk, keep], [ps, stay], [pp, part], [pg, gone]] as const) {
      expect(await p.join()).toBe('ok');
      expect(await p.track({ editing: null })).toBe('ok');
      expect(await waitFor(() => p.sawJoin(who.id), 8000)).toBe(true);
    }
    expect(await waitFor(() => pk.sawJoin(gone.id) && ps.sawJoin(gone.id), 8000)).toBe(true);

    setStatus(gone.id, 'removed');
    const goneFrom = pg.frames.length;
    const keepFrom = pk.frames.length;

    // Presence from the members that tracks nothing new: an untrack, a channel leave, a join's state.
    expect(await ps.untrack()).toBe('ok');
    expect(await waitFor(() => pk.sawLeave(stay.id, keepFrom), 8000)).toBe(true);
    expect(await pp.leave()).toBe('ok');
    expect(await waitFor(() => pk.sawLeave(part.id, keepFrom), 8000)).toBe(true);
    const pl = await peer(late);
    expect(await pl.join()).toBe('ok');
    expect(await waitFor(() => pl.frames.some((f) => f.event === 'presence_state'), 8000)).toBe(true);
    const state = pl.frames.find((f) => f.event === 'presence_state')!.payload;
    expect(Object.keys(state)).toContain(keep.id);
    expect(Object.keys(state)).not.toContain(gone.id);
    expect(pg.presenceFrom(goneFrom)).toEqual([]);

    // The removed member's own messages reach nobody.
    expect(await pg.track({ editing: { entity: 'procedure', entityId: 'said-once-removed' } })).toBe('error');
    expect(await pg.untrack()).toBe('error');
    const markerFor = pk.frames.length;
    expect(await pk.track({ editing: { entity: 'procedure', entityId: 'marker' } })).toBe('ok');
    expect(await waitFor(() => pl.frames.some((f) => JSON.stringify(f.payload).includes('marker')), 8000)).toBe(true);
    expect(await waitFor(() => pk.frames.slice(markerFor).some((f) => JSON.stringify(f.payload).includes('marker')), 8000)).toBe(true);
    for (const p of [pk, pl]) expect(JSON.stringify(p.frames)).not.toContain('said-once-removed');
    expect(pk.frames.slice(keepFrom).some((f) => f.event === 'presence_diff' && gone.id in f.payload.joins)).toBe(false);

    // The removed member heard no presence after its removal, only that the channel closed.
    expect(pg.presenceFrom(goneFrom)).toEqual([]);
    expect(pg.frames.slice(goneFrom).some((f) => f.event === 'phx_close')).toBe(true);
    for (const p of [pk, ps, pp, pg, pl]) p.socket.close();
  });
});
