// The workspace service and the cloud peek against a real selvane-cloud over
// PostgreSQL, with two accounts. Skipped only when the server binary has not
// been built.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import { findCloudSubspecialtyByName, peekCloudProcedures, peekCloudRows, peekCloudSurgeonPreferences } from './cloudPeek';
import {
  approveMember,
  buildInviteLink,
  createInvite,
  createWorkspace,
  formatEditorLabel,
  getActiveInvite,
  inviteErrorMessage,
  listMembers,
  listMyWorkspaces,
  logActivity,
  myPublishedEntities,
  procedureEditor,
  recentActivity,
  redeemInvite,
  rejectMember,
  removeMember,
  removeOwnMembership,
  renameWorkspace,
  setMemberRole,
} from './workspaces';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));

let cloud: CloudServer;
let a: TestAccount;
let b: TestAccount;
let c: TestAccount;

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => undefined);

describe.skipIf(!existsSync(CLOUD_BIN))('workspace service against selvane-cloud (needs build/cloud/selvane-cloud)', () => {
  beforeAll(async () => {
    cloud = await startCloud();
    [a, b, c] = await Promise.all([cloud.account('ann'), cloud.account('ben'), cloud.account('cy')]);
    cloud.sql(`update public.profiles set name = 'Ben Burns', role = 'Resident' where id = '${b.id}'`);
  });
  afterAll(async () => {
    await cloud?.stop();
  });

  let wsId: string;

  it('makes a workspace, invites, lets a member join pending, approves and lists it active', async () => {
    const ws = await createWorkspace({ name: '  Knee team ', programName: 'General' }, a.id, a.client);
    expect(ws).toMatchObject({ name: 'Knee team', program_name: 'General', owner_id: a.id });
    wsId = ws.id;
    expect(await listMyWorkspaces(a.client)).toEqual([
      expect.objectContaining({ id: wsId, name: 'Knee team', role: 'owner', status: 'active' }),
    ]);

    const first = await createInvite(wsId, a.id, a.client);
    expect(first.token).toMatch(/^[0-9a-f]{32}$/);
    const second = await createInvite(wsId, a.id, a.client);
    expect(await getActiveInvite(wsId, a.client)).toEqual(second);

    // The first link was revoked when the second was made.
    const revoked = await redeemInvite(buildInviteLink(first.token), b.client);
    expect(revoked).toEqual({ ok: false, error: 'invalid_or_revoked' });
    expect(inviteErrorMessage(revoked.error)).toBe('This invite link is no longer valid. Ask the workspace admin for a new one.');
    expect(await redeemInvite(second.token, cloud.client())).toEqual({ ok: false, error: 'not_signed_in' });

    expect(await redeemInvite(buildInviteLink(second.token), b.client)).toEqual({ ok: true, status: 'pending', workspace_id: wsId });
    expect(await listMyWorkspaces(b.client)).toEqual([
      { id: wsId, name: 'Pending workspace', program_name: '', owner_id: null, role: 'member', status: 'pending', joined_at: null },
    ]);
    const pending = await listMembers(wsId, a.client);
    expect(pending.map((m) => [m.userId, m.role, m.status, m.name, m.clinicalRole])).toEqual([
      [a.id, 'owner', 'active', 'Unnamed member', ''],
      [b.id, 'member', 'pending', 'Ben Burns', 'Resident'],
    ]);

    await approveMember(wsId, b.id, a.client);
    const [mine] = await listMyWorkspaces(b.client);
    expect(mine).toMatchObject({ id: wsId, name: 'Knee team', program_name: 'General', owner_id: a.id, status: 'active' });
    expect(mine.joined_at).toBeTruthy();
  });

  it('renames a workspace for its managers only', async () => {
    expect(await renameWorkspace(wsId, { name: 'Knee and hip team' }, a.client)).toMatchObject({
      id: wsId,
      name: 'Knee and hip team',
      program_name: 'General',
      owner_id: a.id,
    });
    const w = quiet();
    // A plain active member and an account outside the workspace change nothing.
    for (const who of [b, c]) {
      await expect(renameWorkspace(wsId, { name: 'Mine now' }, who.client)).rejects.toThrow(
        'The program was not renamed: it does not exist or you may not rename it.',
      );
    }
    await expect(renameWorkspace(wsId, { name: '   ' }, a.client)).rejects.toThrow('Give the program a name.');
    w.mockRestore();
    expect((await listMyWorkspaces(b.client))[0].name).toBe('Knee and hip team');
  });

  it('accepts a bare 16-hex token and refuses a 15-hex one without a call', async () => {
    expect(await redeemInvite('0123456789ABCDEF', c.client)).toEqual({ ok: false, error: 'invalid_or_revoked' });
    expect(await redeemInvite('0123456789abcde', c.client)).toEqual({ ok: false, error: 'invalid_link' });
  });

  it('reports member changes that changed nothing as failures', async () => {
    const w = quiet();
    await expect(approveMember(wsId, b.id, a.client)).rejects.toThrow(
      'The request was not approved: it no longer exists or you may not approve it.',
    );
    await expect(setMemberRole(wsId, a.id, 'member', a.client)).rejects.toThrow(
      'The role was not changed: the member no longer exists or you may not change their role.',
    );
    await expect(setMemberRole(wsId, b.id, 'owner' as 'admin', a.client)).rejects.toThrow('"owner" is not a role a member can be given.');
    await expect(removeMember(wsId, c.id, a.client)).rejects.toThrow(
      'The member was not removed: they are no longer in the program or you may not remove them.',
    );
    // A plain member may not manage others.
    await expect(rejectMember(wsId, a.id, b.client)).rejects.toThrow(/not declined/);
    await expect(removeOwnMembership(wsId, a.id, a.client)).rejects.toThrow('You could not leave the program: you are not a member of it, or you own it.');
    expect(w).toHaveBeenCalledWith('[DovelWorkspaces]', 'approveMember', expect.any(String));
    w.mockRestore();

    await setMemberRole(wsId, b.id, 'admin', a.client);
    expect((await listMembers(wsId, b.client)).find((m) => m.userId === b.id)?.role).toBe('admin');
  });

  it('logs activity, lists the newest first and one published entry per entity', async () => {
    await logActivity(wsId, a.id, { entity: 'procedure', entityId: 'p_tka', action: 'published', detail: 'TKA' }, a.client);
    await logActivity(wsId, a.id, { entity: 'procedure', entityId: 'p_tka', action: 'published', detail: 'TKA (2 files)' }, a.client);
    await logActivity(wsId, a.id, { entity: 'surgeon', entityId: 7, action: 'published', detail: 'Dr Who' }, a.client);
    await logActivity(wsId, b.id, { entity: 'member', entityId: c.id, action: 'approved' }, b.client);
    const w = quiet();
    await logActivity(wsId, c.id, { entity: 'x', action: 'y' }, c.client); // not a member: only warned
    expect(w).toHaveBeenCalledWith('[DovelWorkspaces]', 'logActivity', expect.any(String));
    w.mockRestore();

    const recent = await recentActivity(wsId, 2, a.client);
    expect(recent.map((e) => [e.entity, e.action, e.actorId])).toEqual([
      ['member', 'approved', b.id],
      ['surgeon', 'published', a.id],
    ]);
    expect(await myPublishedEntities(wsId, a.id, a.client)).toEqual([
      { entity: 'surgeon', entityId: '7', label: 'Dr Who', at: expect.any(String) },
      { entity: 'procedure', entityId: 'p_tka', label: 'TKA (2 files)', at: expect.any(String) },
    ]);
    expect(await myPublishedEntities('', a.id, a.client)).toEqual([]);
  });

  it('finds the last editor of a procedure across its tables and labels it', async () => {
    const up = async (who: TestAccount, table: string, row: Record<string, unknown>) => {
      const { error } = await who.client.from(table).upsert({ workspace_id: wsId, deleted: false, ...row }, { onConflict: 'workspace_id,id' });
      expect(error).toBeNull();
    };
    await up(a, 'ws_procedures', { id: 'p_tka', name: 'TKA', subspecialty_id: 's1' });
    expect((await procedureEditor(wsId, 'p_tka', b.client))?.editorId).toBe(a.id);
    await up(b, 'ws_procedure_steps', { id: 'p_tka__s1__1', procedure_id: 'p_tka', surgeon_id: 's1', step_number: 1, step_text: 'Cut' });
    const editor = (await procedureEditor(wsId, 'p_tka', a.client))!;
    expect(editor.editorId).toBe(b.id);
    const roster = new Map((await listMembers(wsId, a.client)).map((m) => [m.userId, { name: m.name, clinicalRole: m.clinicalRole }]));
    const later = Date.parse(editor.updatedAt) + 5 * 60_000;
    expect(formatEditorLabel({ ...editor, roster, now: later, currentUserId: b.id })).toBe('Last edited by you · 5 minutes ago');
    expect(formatEditorLabel({ ...editor, roster, now: later, currentUserId: a.id })).toBe('Last edited by Ben Burns · Resident · 5 minutes ago');
    expect(await procedureEditor(wsId, 'p_none', a.client)).toBeNull();
    expect(await procedureEditor('', 'p_tka', a.client)).toBeNull();
  });

  it('peeks at the cloud copy of a scope without pulling it', async () => {
    const { error } = await a.client.from('sync_subspecialties').upsert(
      [
        { user_id: a.id, id: 's_knee', name: ' Knee ', deleted: false },
        { user_id: a.id, id: 's_old', name: 'Hip', deleted: true },
      ],
      { onConflict: 'user_id,id' },
    );
    expect(error).toBeNull();
    const personal = { kind: 'personal' as const, workspaceId: null };
    expect((await peekCloudRows(personal, 'sync_subspecialties', undefined, a.client)).map((r) => r.id)).toEqual(['s_knee']);
    expect(await peekCloudRows(personal, 'sync_subspecialties', undefined, b.client)).toEqual([]);
    expect(await findCloudSubspecialtyByName(personal, 'knee', a.client)).toEqual({ id: 's_knee', name: ' Knee ' });
    expect(await findCloudSubspecialtyByName(personal, 'hip', a.client)).toBeNull();

    const ws = { kind: 'workspace' as const, workspaceId: wsId };
    await b.client.from('ws_surgeons').upsert({ workspace_id: wsId, id: 's1', name: 'Dr One', deleted: false }, { onConflict: 'workspace_id,id' });
    await b.client
      .from('ws_procedure_overrides')
      .upsert({ workspace_id: wsId, id: 'p_tka__s1', procedure_id: 'p_tka', surgeon_id: 's1', setup: 'supine', deleted: false }, { onConflict: 'workspace_id,id' });
    await b.client
      .from('ws_media')
      .upsert({ workspace_id: wsId, id: 'surgeon_photo_s1', surgeon_id: 's1', context: 'surgeon_photo', storage_path: `ws/${wsId}/surgeon/s1/1_a.jpg`, deleted: false }, { onConflict: 'workspace_id,id' });
    expect(await peekCloudProcedures(ws, 's1', a.client)).toEqual([{ id: 'p_tka', name: 'TKA' }]);
    const prefs = await peekCloudSurgeonPreferences(ws, ' tka ', ['DR ONE', 'Nobody'], a.client);
    expect(prefs.procId).toBe('p_tka');
    expect(Object.keys(prefs.bySurgeon)).toEqual(['dr one']);
    expect(prefs.bySurgeon['dr one'].override).toMatchObject({ setup: 'supine' });
    expect(prefs.bySurgeon['dr one'].photoStoragePath).toBe(`ws/${wsId}/surgeon/s1/1_a.jpg`);
    expect(await peekCloudSurgeonPreferences(ws, 'TKA', [], a.client)).toEqual({ procId: null, bySurgeon: {} });

    const w = quiet();
    expect(await peekCloudRows(ws, 'sync_no_such_table', undefined, a.client)).toEqual([]);
    expect(w).toHaveBeenCalledWith('[cloudPeek]', 'sync_no_such_table', expect.any(String));
    w.mockRestore();
  });

  it('removes a member; removing again is a clear failure', async () => {
    await removeMember(wsId, b.id, a.client);
    expect(await listMyWorkspaces(b.client)).toEqual([]);
    const w = quiet();
    await expect(removeMember(wsId, b.id, a.client)).rejects.toThrow(/was not removed/);
    w.mockRestore();
  });
});
