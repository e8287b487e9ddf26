/**
 * The workspace service ("programs" to users): workspaces, memberships,
 * invites and the activity log, read and written directly in the cloud
 * (never through the outbox); invite links on the maker's site; the last
 * editor of a workspace procedure and its "Last edited by" label.
 *
 * Failures are warned under "[DovelWorkspaces]" with the operation and the
 * service's message, then rethrown as an Error carrying that message
 * (`logActivity` only warns). A member change that changed no row is a
 * failure too, never a silent success.
 */
import type { SupabaseClient } from '@supabase/supabase-js';
import { getCloudClient } from './cloud';
import { sitePageUrl, siteUrl } from './site';

const TAG = '[DovelWorkspaces]';

export type MemberRole = 'owner' | 'admin' | 'member';
export type MemberStatus = 'pending' | 'active' | 'removed';

export interface WorkspaceRow {
  id: string;
  name: string;
  program_name: string;
  owner_id: string | null;
}

export interface WorkspaceSummary {
  id: string;
  name: string;
  program_name: string;
  owner_id: string | null;
  role: MemberRole;
  status: MemberStatus;
  joined_at: string | null;
}

export interface WorkspaceMember {
  userId: string;
  role: MemberRole;
  status: MemberStatus;
  requestedAt: string | null;
  joinedAt: string | null;
  name: string;
  clinicalRole: string;
}

export interface WorkspaceInvite {
  token: string;
  created_at: string;
}

/** One use of a program's invite link: who asked to join with it, and when. */
export interface InviteUse {
  userId: string;
  /** The account's name, else its e-mail, else "Unknown account". */
  who: string;
  usedAt: string;
  /** False when the link used has since been replaced, revoked or run out. */
  linkActive: boolean;
}

export interface ActivityEntry {
  id: string;
  entity: string;
  entityId: string;
  action: string;
  detail: string;
  at: string;
  actorId: string | null;
}

export type PublishedKind = 'procedure' | 'surgeon' | 'customSection' | 'noteSection';

export interface PublishedEntity {
  entity: PublishedKind;
  entityId: string;
  label: string;
  at: string;
}

export interface InviteRedeemResult {
  ok: boolean;
  error?: string;
  status?: 'pending' | 'active';
  workspace_id?: string;
}

export interface EditorInfo {
  editorId: string | null;
  updatedAt: string;
}

export const INVITE_ERROR_MESSAGES: Record<string, string> = {
  invalid_link: 'That does not look like a valid invite link.',
  invalid_or_revoked: 'This invite link is no longer valid. Ask the workspace admin for a new one.',
  not_signed_in: 'Sign in before opening an invite link.',
  unknown: 'Could not join the workspace. Please try again.',
};

/** The text shown for an invite error word; unknown words get the general text. */
export function inviteErrorMessage(word: string | null | undefined): string {
  return (word && Object.hasOwn(INVITE_ERROR_MESSAGES, word) ? INVITE_ERROR_MESSAGES[word] : INVITE_ERROR_MESSAGES.unknown);
}

export const PROCEDURE_EDITOR_TABLES: ReadonlyArray<readonly [string, string]> = [
  ['ws_procedures', 'id'],
  ['ws_procedure_steps', 'procedure_id'],
  ['ws_instruments', 'procedure_id'],
  ['ws_implants', 'procedure_id'],
  ['ws_procedure_overrides', 'procedure_id'],
  ['ws_media', 'procedure_id'],
];

// ---- the maker's site

export { DEFAULT_SITE_URL, siteUrl } from './site';

/** The join page of the maker's site with the invite token. */
export function buildInviteLink(token: string, site: string = siteUrl()): string {
  return `${sitePageUrl('join', site)}?invite=${encodeURIComponent(token)}`;
}

const TOKEN = /^[a-f0-9]{16,}$/i;

/** The invite token of a link or a bare token, or null. */
export function parseInviteToken(text: string | null | undefined): string | null {
  const value = (text ?? '').trim();
  if (!value) return null;
  let url: URL | null;
  try {
    url = new URL(value);
  } catch {
    url = null;
  }
  if (url) return url.searchParams.get('invite') || null;
  return TOKEN.test(value) ? value : null;
}

// ---- service calls

interface ServiceError {
  message?: string;
  code?: string;
}

function fail(op: string, error: ServiceError | Error | unknown): never {
  const message =
    error instanceof Error ? error.message : ((error as ServiceError | null)?.message ?? String(error)) || 'The service gave no reason.';
  console.warn(TAG, op, message);
  const out = new Error(message);
  const code = (error as ServiceError | null)?.code;
  if (code) (out as Error & { code?: string }).code = code;
  throw out;
}

function client(c?: SupabaseClient): SupabaseClient {
  return c ?? getCloudClient();
}

async function signedInUser(c: SupabaseClient, op: string): Promise<string> {
  const { data, error } = await c.auth.getUser();
  if (error || !data.user) fail(op, error ?? new Error('Sign in to manage programs.'));
  return data.user.id;
}

type MembershipRow = {
  workspace_id: string;
  role: MemberRole;
  status: MemberStatus;
  joined_at: string | null;
  workspaces: WorkspaceRow | WorkspaceRow[] | null;
};

/** Every workspace the signed-in account belongs to (pending or active), by name. */
export async function listMyWorkspaces(c?: SupabaseClient): Promise<WorkspaceSummary[]> {
  const cl = client(c);
  const me = await signedInUser(cl, 'listMyWorkspaces');
  // Managers may read other members' rows too: filter on the account.
  const { data, error } = await cl
    .from('workspace_members')
    .select('workspace_id, role, status, joined_at, workspaces(id, name, program_name, owner_id)')
    .eq('user_id', me)
    .neq('status', 'removed');
  if (error) fail('listMyWorkspaces', error);
  const list = ((data ?? []) as unknown as MembershipRow[]).map((m): WorkspaceSummary => {
    const ws = Array.isArray(m.workspaces) ? m.workspaces[0] : m.workspaces;
    return {
      id: m.workspace_id,
      name: ws?.name ?? 'Pending workspace',
      program_name: ws?.program_name ?? '',
      owner_id: ws?.owner_id ?? null,
      role: m.role,
      status: m.status,
      joined_at: m.joined_at ?? null,
    };
  });
  return list.sort((a, b) => a.name.localeCompare(b.name));
}

export async function createWorkspace(
  { name, programName = '' }: { name: string; programName?: string },
  userId: string,
  c?: SupabaseClient,
): Promise<WorkspaceRow> {
  const clean = (name ?? '').trim();
  if (!clean) fail('createWorkspace', new Error('Give the program a name.'));
  const { data, error } = await client(c)
    .from('workspaces')
    .insert({ name: clean, program_name: programName.trim(), owner_id: userId })
    .select('id, name, program_name, owner_id')
    .single();
  if (error) fail('createWorkspace', error);
  return data as WorkspaceRow;
}

export async function renameWorkspace(
  workspaceId: string,
  { name }: { name: string },
  c?: SupabaseClient,
): Promise<WorkspaceRow> {
  // Only the name may change after creation (the cloud grants no other column).
  const clean = (name ?? '').trim();
  if (!clean) fail('renameWorkspace', new Error('Give the program a name.'));
  const { data, error } = await client(c).from('workspaces').update({ name: clean }).eq('id', workspaceId).select('id, name, program_name, owner_id');
  if (error) fail('renameWorkspace', error);
  if (!data || data.length === 0) fail('renameWorkspace', new Error('The program was not renamed: it does not exist or you may not rename it.'));
  return data[0] as WorkspaceRow;
}

type MemberRpcRow = {
  user_id: string;
  role: MemberRole;
  status: MemberStatus;
  requested_at: string | null;
  joined_at: string | null;
  name: string | null;
  clinical_role: string | null;
};

export async function listMembers(workspaceId: string, c?: SupabaseClient): Promise<WorkspaceMember[]> {
  const { data, error } = await client(c).rpc('ws_list_members', { p_workspace: workspaceId });
  if (error) fail('listMembers', error);
  return ((data ?? []) as MemberRpcRow[]).map((m) => ({
    userId: m.user_id,
    role: m.role,
    status: m.status,
    requestedAt: m.requested_at ?? null,
    joinedAt: m.joined_at ?? null,
    name: m.name?.trim() || 'Unnamed member',
    clinicalRole: m.clinical_role ?? '',
  }));
}

const NO_CHANGE = {
  approveMember: 'The request was not approved: it no longer exists or you may not approve it.',
  setMemberRole: 'The role was not changed: the member no longer exists or you may not change their role.',
  rejectMember: 'The request was not declined: it no longer exists or you may not decline it.',
  removeMember: 'The member was not removed: they are no longer in the program or you may not remove them.',
  removeOwnMembership: 'You could not leave the program: you are not a member of it, or you own it.',
} as const;

async function requireChanged(
  op: keyof typeof NO_CHANGE,
  run: PromiseLike<{ data: unknown[] | null; error: ServiceError | null }>,
): Promise<void> {
  const { data, error } = await run;
  if (error) {
    // The service refuses a change that matched no row with a row-level-security code.
    if (error.code === '42501' && /no membership was changed/i.test(error.message ?? '')) fail(op, new Error(NO_CHANGE[op]));
    fail(op, error);
  }
  if (!data || data.length === 0) fail(op, new Error(NO_CHANGE[op]));
}

export async function approveMember(workspaceId: string, userId: string, c?: SupabaseClient): Promise<void> {
  return requireChanged(
    'approveMember',
    client(c)
      .from('workspace_members')
      .update({ status: 'active', joined_at: new Date().toISOString() })
      .eq('workspace_id', workspaceId)
      .eq('user_id', userId)
      .eq('status', 'pending')
      .select('user_id'),
  );
}

export async function setMemberRole(workspaceId: string, userId: string, role: 'admin' | 'member', c?: SupabaseClient): Promise<void> {
  if (role !== 'admin' && role !== 'member') fail('setMemberRole', new Error(`"${String(role)}" is not a role a member can be given.`));
  return requireChanged(
    'setMemberRole',
    client(c).from('workspace_members').update({ role }).eq('workspace_id', workspaceId).eq('user_id', userId).select('user_id'),
  );
}

function deleteMembership(op: 'rejectMember' | 'removeMember' | 'removeOwnMembership', workspaceId: string, userId: string, c?: SupabaseClient) {
  return requireChanged(op, client(c).from('workspace_members').delete().eq('workspace_id', workspaceId).eq('user_id', userId).select('user_id'));
}

export const rejectMember = (workspaceId: string, userId: string, c?: SupabaseClient) => deleteMembership('rejectMember', workspaceId, userId, c);
export const removeMember = (workspaceId: string, userId: string, c?: SupabaseClient) => deleteMembership('removeMember', workspaceId, userId, c);
export const removeOwnMembership = (workspaceId: string, userId: string, c?: SupabaseClient) =>
  deleteMembership('removeOwnMembership', workspaceId, userId, c);

export async function getActiveInvite(workspaceId: string, c?: SupabaseClient): Promise<WorkspaceInvite | null> {
  const { data, error } = await client(c)
    .from('workspace_invites')
    .select('token, created_at')
    .eq('workspace_id', workspaceId)
    .eq('revoked', false)
    // A link past its end no longer works; the dialog offers a new one.
    .gt('expires_at', new Date().toISOString())
    .order('created_at', { ascending: false })
    .limit(1);
  if (error) fail('getActiveInvite', error);
  return ((data ?? [])[0] as WorkspaceInvite | undefined) ?? null;
}

type InviteUseRow = { user_id: string; name: string | null; email: string | null; used_at: string; link_active: boolean };

/** Who used the program's invite links, newest first (owners and admins only; others are refused). */
export async function listInviteUses(workspaceId: string, c?: SupabaseClient): Promise<InviteUse[]> {
  const { data, error } = await client(c).rpc('ws_list_invite_uses', { p_workspace: workspaceId });
  if (error) fail('listInviteUses', error);
  return ((data ?? []) as InviteUseRow[]).map((u) => ({
    userId: u.user_id,
    who: u.name?.trim() || u.email?.trim() || 'Unknown account',
    usedAt: u.used_at,
    linkActive: u.link_active === true,
  }));
}

export async function revokeInvites(workspaceId: string, c?: SupabaseClient): Promise<void> {
  const { error } = await client(c).from('workspace_invites').update({ revoked: true }).eq('workspace_id', workspaceId).eq('revoked', false);
  if (error) fail('revokeInvites', error);
}

/** A new invite; the open one (if any) is revoked first, so only one link works at a time. */
export async function createInvite(workspaceId: string, createdBy: string, c?: SupabaseClient): Promise<WorkspaceInvite> {
  await revokeInvites(workspaceId, c);
  const { data, error } = await client(c)
    .from('workspace_invites')
    .insert({ workspace_id: workspaceId, created_by: createdBy })
    .select('token, created_at')
    .single();
  if (error) fail('createInvite', error);
  return data as WorkspaceInvite;
}

export async function redeemInvite(linkOrToken: string, c?: SupabaseClient): Promise<InviteRedeemResult> {
  const token = parseInviteToken(linkOrToken);
  if (!token) return { ok: false, error: 'invalid_link' };
  const { data, error } = await client(c).rpc('redeem_workspace_invite', { p_token: token });
  if (error) fail('redeemInvite', error);
  if (!data || typeof data !== 'object') return { ok: false, error: 'unknown' };
  return data as InviteRedeemResult;
}

type ActivityRow = {
  id: string;
  entity: string;
  entity_id: string | null;
  action: string;
  detail: string | null;
  at: string;
  actor_id: string | null;
};

function toEntry(r: ActivityRow): ActivityEntry {
  return { id: r.id, entity: r.entity, entityId: r.entity_id ?? '', action: r.action, detail: r.detail ?? '', at: r.at, actorId: r.actor_id };
}

export async function recentActivity(workspaceId: string, limit = 50, c?: SupabaseClient): Promise<ActivityEntry[]> {
  const { data, error } = await client(c)
    .from('workspace_activity')
    .select('id, entity, entity_id, action, detail, at, actor_id')
    .eq('workspace_id', workspaceId)
    .order('at', { ascending: false })
    .limit(limit);
  if (error) fail('recentActivity', error);
  return ((data ?? []) as ActivityRow[]).map(toEntry);
}

/** What this account published into the workspace: the newest row per entity and id. */
export async function myPublishedEntities(workspaceId: string, userId: string, c?: SupabaseClient): Promise<PublishedEntity[]> {
  if (!workspaceId || !userId) return [];
  const { data, error } = await client(c)
    .from('workspace_activity')
    .select('id, entity, entity_id, action, detail, at, actor_id')
    .eq('workspace_id', workspaceId)
    .eq('actor_id', userId)
    .eq('action', 'published')
    .order('at', { ascending: false });
  if (error) fail('myPublishedEntities', error);
  const seen = new Set<string>();
  const out: PublishedEntity[] = [];
  for (const row of (data ?? []) as ActivityRow[]) {
    const key = `${row.entity}\u0000${row.entity_id ?? ''}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ entity: row.entity as PublishedKind, entityId: row.entity_id ?? '', label: row.detail ?? '', at: row.at });
  }
  return out;
}

/** The longest activity detail the cloud keeps (the schema refuses a longer one). */
export const MAX_ACTIVITY_DETAIL = 500;

/** Records one activity row, its detail cut to what the cloud keeps; a failure is only warned. */
export async function logActivity(
  workspaceId: string,
  userId: string,
  { entity, entityId = '', action, detail = '' }: { entity: string; entityId?: string | number; action: string; detail?: string },
  c?: SupabaseClient,
): Promise<void> {
  try {
    const { error } = await client(c)
      .from('workspace_activity')
      .insert({ workspace_id: workspaceId, actor_id: userId, entity, entity_id: String(entityId), action, detail: [...detail].slice(0, MAX_ACTIVITY_DETAIL).join('') });
    if (error) console.warn(TAG, 'logActivity', error.message);
  } catch (e) {
    console.warn(TAG, 'logActivity', e instanceof Error ? e.message : String(e));
  }
}

// ---- last editor

type EditRow = { last_editor_id: string | null; updated_at: string | null };

/** The newest edit among rows with a parsable `updated_at`; on equal times the first found stays. */
export function pickLatestEdit(rows: ReadonlyArray<EditRow | null | undefined>): EditorInfo | null {
  let best: { row: EditRow; t: number } | null = null;
  for (const row of rows) {
    if (!row?.updated_at) continue;
    const t = Date.parse(row.updated_at);
    if (Number.isNaN(t)) continue;
    if (!best || t > best.t) best = { row, t };
  }
  return best ? { editorId: best.row.last_editor_id ?? null, updatedAt: best.row.updated_at as string } : null;
}

export async function procedureEditor(workspaceId: string, procId: string, c?: SupabaseClient): Promise<EditorInfo | null> {
  if (!workspaceId || !procId) return null;
  const cl = client(c);
  const rows = await Promise.all(
    PROCEDURE_EDITOR_TABLES.map(async ([table, key]) => {
      try {
        const { data, error } = await cl
          .from(table)
          .select('last_editor_id, updated_at')
          .eq('workspace_id', workspaceId)
          .eq(key, procId)
          .order('updated_at', { ascending: false })
          .limit(1);
        if (error) throw error;
        return ((data ?? [])[0] as EditRow | undefined) ?? null;
      } catch (e) {
        console.warn(TAG, 'procedureEditor', table, (e as ServiceError)?.message ?? String(e));
        return null;
      }
    }),
  );
  return pickLatestEdit(rows);
}

// ---- labels

const UNITS: ReadonlyArray<readonly [string, number]> = [
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
];

/** "just now", "1 hour ago", "3 days ago"; null for a missing or unparsable time. */
export function formatTimeAgo(time: string | null | undefined, now: number = Date.now()): string | null {
  if (!time) return null;
  const t = Date.parse(time);
  if (Number.isNaN(t)) return null;
  const seconds = Math.max(0, (now - t) / 1000);
  if (seconds < 60) return 'just now';
  for (const [unit, size] of UNITS) {
    const n = Math.floor(seconds / size);
    if (n >= 1) return `${n} ${unit}${n === 1 ? '' : 's'} ago`;
  }
  return 'just now';
}

export interface RosterEntry {
  name: string;
  clinicalRole?: string;
}

export function formatEditorLabel({
  editorId,
  roster,
  updatedAt,
  now = Date.now(),
  currentUserId,
}: {
  editorId: string | null | undefined;
  roster: ReadonlyMap<string, RosterEntry> | Readonly<Record<string, RosterEntry>>;
  updatedAt: string | null | undefined;
  now?: number;
  currentUserId: string | null | undefined;
}): string | null {
  if (!editorId) return null;
  const isMe = editorId === currentUserId;
  const entry = roster instanceof Map ? roster.get(editorId) : Object.hasOwn(roster, editorId) ? (roster as Record<string, RosterEntry>)[editorId] : undefined;
  if (!isMe && !entry) return null;
  const parts = [`Last edited by ${isMe ? 'you' : entry?.name || 'a member'}`];
  if (!isMe && entry?.clinicalRole) parts.push(entry.clinicalRole);
  const ago = formatTimeAgo(updatedAt, now);
  if (ago) parts.push(ago);
  return parts.join(' · ');
}
