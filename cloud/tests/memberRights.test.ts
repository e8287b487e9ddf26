// Who may manage a program's members and invite links, asked of the real
// service as each role: the owner, an admin and a plain member, each trying
// every management call on a fresh program.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  approveMember,
  createInvite,
  listInviteUses,
  redeemInvite,
  rejectMember,
  removeMember,
  revokeInvites,
  setMemberRole,
} from '../../src/lib/workspaces';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

let cloud: CloudServer;
const who: Record<'owner' | 'admin' | 'member' | 'pending' | 'other' | 'otherAdmin', TestAccount> = {} as never;

beforeAll(async () => {
  cloud = await startCloud();
  for (const k of ['owner', 'admin', 'member', 'pending', 'other', 'otherAdmin'] as const) who[k] = await cloud.account(k);
}, 120_000);
afterAll(async () => {
  await cloud?.stop();
});

/** A program of the owner with an admin, a member, another member, another admin and a pending request. */
async function freshProgram(): Promise<string> {
  const ws = await who.owner.client.from('workspaces').insert({ name: 'Rights', owner_id: who.owner.id }).select('id').single();
  const id = String(ws.data!.id);
  const rows = [
    [who.admin.id, 'admin', 'active'],
    [who.member.id, 'member', 'active'],
    [who.other.id, 'member', 'active'],
    [who.otherAdmin.id, 'admin', 'active'],
    [who.pending.id, 'member', 'pending'],
  ]
    .map(([u, role, status]) => `('${id}', '${u}', '${role}', '${status}')`)
    .join(', ');
  cloud.sql(`insert into workspace_members (workspace_id, user_id, role, status) values ${rows}`);
  return id;
}

const membership = (ws: string, user: string) => cloud.sql(`select role || ':' || status from workspace_members where workspace_id = '${ws}' and user_id = '${user}'`).trim();
const openInvites = (ws: string) => Number(cloud.sql(`select count(*) from workspace_invites where workspace_id = '${ws}' and not revoked`).trim());

type Actor = 'owner' | 'admin' | 'member';
interface Call {
  name: string;
  run: (ws: string, c: TestAccount['client']) => Promise<unknown>;
  /** True when the call took effect. */
  done: (ws: string) => boolean;
  allowed: Actor[];
}

const CALLS: Call[] = [
  { name: 'approve a request', run: (ws, c) => approveMember(ws, who.pending.id, c), done: (ws) => membership(ws, who.pending.id) === 'member:active', allowed: ['owner', 'admin'] },
  { name: 'decline a request', run: (ws, c) => rejectMember(ws, who.pending.id, c), done: (ws) => membership(ws, who.pending.id) === '', allowed: ['owner', 'admin'] },
  { name: 'make a member admin', run: (ws, c) => setMemberRole(ws, who.other.id, 'admin', c), done: (ws) => membership(ws, who.other.id) === 'admin:active', allowed: ['owner'] },
  { name: 'make an admin member', run: (ws, c) => setMemberRole(ws, who.otherAdmin.id, 'member', c), done: (ws) => membership(ws, who.otherAdmin.id) === 'member:active', allowed: ['owner'] },
  { name: 'remove a member', run: (ws, c) => removeMember(ws, who.other.id, c), done: (ws) => membership(ws, who.other.id) === '', allowed: ['owner'] },
  { name: 'remove an admin', run: (ws, c) => removeMember(ws, who.otherAdmin.id, c), done: (ws) => membership(ws, who.otherAdmin.id) === '', allowed: ['owner'] },
  { name: 'make the owner a member', run: (ws, c) => setMemberRole(ws, who.owner.id, 'member', c), done: (ws) => membership(ws, who.owner.id) === 'member:active', allowed: [] },
  { name: 'create an invite link', run: (ws, c) => createInvite(ws, who.owner.id, c), done: (ws) => openInvites(ws) === 1, allowed: ['owner', 'admin'] },
];

describe('member management rights', () => {
  const cases = CALLS.flatMap((call) => (['owner', 'admin', 'member'] as Actor[]).map((actor) => ({ call, actor })));
  it.each(cases.map((c) => [`${c.actor} may ${c.call.allowed.includes(c.actor) ? '' : 'not '}${c.call.name}`, c] as const))('%s', async (_label, { call, actor }) => {
    const ws = await freshProgram();
    const outcome = await call.run(ws, who[actor].client).then(
      () => 'ok',
      () => 'refused',
    );
    const allowed = call.allowed.includes(actor);
    expect([outcome, call.done(ws)]).toEqual([allowed ? 'ok' : 'refused', allowed]);
  });

  it('a manager revokes the link, a member cannot; everyone but the owner may leave', async () => {
    const ws = await freshProgram();
    await createInvite(ws, who.owner.id, who.owner.client);
    await revokeInvites(ws, who.member.client).catch(() => undefined);
    expect(openInvites(ws)).toBe(1);
    await revokeInvites(ws, who.admin.client);
    expect(openInvites(ws)).toBe(0);
    for (const actor of ['member', 'admin'] as const) await removeMember(ws, who[actor].id, who[actor].client);
    expect([membership(ws, who.member.id), membership(ws, who.admin.id)]).toEqual(['', '']);
    await expect(removeMember(ws, who.owner.id, who.owner.client)).rejects.toBeTruthy();
    expect(membership(ws, who.owner.id)).toBe('owner:active');
  });
});

describe('invite links', () => {
  it('end after 14 days, and each use records the account that used it for the managers', async () => {
    const ws = await freshProgram();
    const invite = await createInvite(ws, who.owner.id, who.owner.client);
    const days = Number(cloud.sql(`select round(extract(epoch from expires_at - created_at) / 86400) from workspace_invites where token = '${invite.token}'`).trim());
    expect(days).toBe(14);
    const joiner = await cloud.account('joiner');
    expect(await redeemInvite(invite.token, joiner.client)).toMatchObject({ ok: true, status: 'pending' });
    const uses = await who.admin.client.from('workspace_invite_uses').select('user_id').eq('workspace_id', ws);
    expect(uses.data).toEqual([{ user_id: joiner.id }]);
    expect((await who.member.client.from('workspace_invite_uses').select('user_id').eq('workspace_id', ws)).data).toEqual([]);

    cloud.sql(`update workspace_invites set expires_at = now() - interval '1 minute' where token = '${invite.token}'`);
    const late = await cloud.account('late');
    expect(await redeemInvite(invite.token, late.client)).toEqual({ ok: false, error: 'invalid_or_revoked' });
  });

  it('who used a link, with name or e-mail and time, is read by the owner and the admins and by nobody else', async () => {
    const ws = await freshProgram();
    const first = await createInvite(ws, who.owner.id, who.owner.client);
    const named = await cloud.account('named');
    await named.client.from('profiles').update({ name: 'Dr Named Joiner' }).eq('id', named.id);
    expect((await redeemInvite(first.token, named.client)).ok).toBe(true);
    // Declined since: the use of the link stays on record.
    await rejectMember(ws, named.id, who.admin.client);
    const second = await createInvite(ws, who.admin.id, who.admin.client);
    const unnamed = await cloud.account('unnamed');
    expect((await redeemInvite(second.token, unnamed.client)).ok).toBe(true);

    const outsider = await cloud.account('outsider');
    const readers: [string, TestAccount, boolean][] = [
      ['owner', who.owner, true],
      ['admin', who.admin, true],
      ['member', who.member, false],
      ['pending member', who.pending, false],
      ['the account that used the link', unnamed, false],
      ['an account outside the program', outsider, false],
    ];
    for (const [label, reader, allowed] of readers) {
      const rows = await reader.client.from('workspace_invite_uses').select('user_id').eq('workspace_id', ws);
      const listed = await listInviteUses(ws, reader.client).then(
        (uses) => uses,
        (e: Error & { code?: string }) => e.code ?? 'refused',
      );
      if (allowed) {
        expect([label, (rows.data ?? []).map((r) => r.user_id).sort()]).toEqual([label, [named.id, unnamed.id].sort()]);
        expect([label, listed]).toEqual([
          label,
          [
            { userId: unnamed.id, who: unnamed.email, usedAt: expect.any(String), linkActive: true },
            { userId: named.id, who: 'Dr Named Joiner', usedAt: expect.any(String), linkActive: false },
          ],
        ]);
      } else {
        expect([label, rows.data]).toEqual([label, []]);
        expect([label, listed]).toEqual([label, '42501']);
      }
    }
    const usedAt = Date.parse((await listInviteUses(ws, who.owner.client))[0].usedAt);
    expect(Math.abs(Date.now() - usedAt)).toBeLessThan(10 * 60_000);
    // Anonymous callers are refused too.
    const anon = await cloud.client().rpc('ws_list_invite_uses', { p_workspace: ws });
    expect(anon.error).not.toBeNull();
  });
});
