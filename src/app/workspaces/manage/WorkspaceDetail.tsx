/**
 * One program in the manager: its invite link, the requests waiting, the
 * members with their roles, the recent changes, the export of the user's own
 * contributions and the way out.
 */
import { ArrowLeft, Check, Copy, Download, History, Link2, LogOut, Trash2, UserCheck, Users, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  approveMember,
  buildInviteLink,
  createInvite,
  getActiveInvite,
  listInviteUses,
  listMembers,
  logActivity,
  recentActivity,
  rejectMember,
  removeMember,
  revokeInvites,
  setMemberRole,
  type ActivityEntry,
  type InviteUse,
  type WorkspaceInvite,
  type WorkspaceMember,
  type WorkspaceSummary,
} from '../../../lib/workspaces';
import { confirmDialog } from '../../../platform/files';
import { formatShortAgo } from './contributionsFile';

export type RunOperation = (operation: () => Promise<unknown>, notice?: string | ((result: unknown) => string | undefined)) => Promise<boolean>;

export interface WorkspaceDetailProps {
  workspace: WorkspaceSummary;
  currentUserId: string | null;
  busy: boolean;
  run: RunOperation;
  onBack: () => void;
  onLeave: () => void;
  onExport: () => void;
}

const COPIED_TICK_MS = 1_800;

async function copyText(text: string, field: HTMLInputElement | null): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Some web views keep the asynchronous clipboard closed: copy the selected field instead.
    field?.select();
    return document.execCommand?.('copy') ?? false;
  }
}

function readProgram(id: string, manager: boolean) {
  return Promise.allSettled([
    listMembers(id),
    manager ? getActiveInvite(id) : Promise.resolve(null),
    recentActivity(id, 20),
    manager ? listInviteUses(id) : Promise.resolve([]),
  ]);
}

export function WorkspaceDetail({ workspace, currentUserId, busy, run, onBack, onLeave, onExport }: WorkspaceDetailProps) {
  const [members, setMembers] = useState<WorkspaceMember[]>([]);
  const [invite, setInvite] = useState<WorkspaceInvite | null>(null);
  const [inviteUses, setInviteUses] = useState<InviteUse[]>([]);
  const [activity, setActivity] = useState<ActivityEntry[]>([]);
  const [copied, setCopied] = useState(false);
  const linkField = useRef<HTMLInputElement>(null);
  const manager = workspace.role === 'owner' || workspace.role === 'admin';
  const owner = workspace.role === 'owner';
  const id = workspace.id;

  const show = useCallback((r: Awaited<ReturnType<typeof readProgram>>) => {
    // Each read keeps what was shown when it fails; a failed activity read shows none.
    const [m, i, a, u] = r;
    if (m.status === 'fulfilled') setMembers(m.value);
    if (i.status === 'fulfilled') setInvite(i.value);
    if (u.status === 'fulfilled') setInviteUses(u.value);
    setActivity(a.status === 'fulfilled' ? a.value : []);
  }, []);
  const reload = useCallback(async () => show(await readProgram(id, manager)), [id, manager, show]);

  useEffect(() => {
    let live = true;
    void readProgram(id, manager).then((r) => live && show(r));
    return () => {
      live = false;
    };
  }, [id, manager, show]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPIED_TICK_MS);
    return () => clearTimeout(t);
  }, [copied]);

  const change = (work: () => Promise<unknown>, notice: string) =>
    run(async () => {
      try {
        await work();
      } finally {
        await reload();
      }
    }, notice);

  const record = (m: WorkspaceMember, action: string) => {
    if (currentUserId) void logActivity(id, currentUserId, { entity: 'member', entityId: m.userId, action, detail: m.name });
  };

  const active = members.filter((m) => m.status === 'active');
  const waiting = members.filter((m) => m.status === 'pending');
  const nameOf = (userId: string | null) => members.find((m) => m.userId === userId)?.name ?? 'Someone';
  const link = invite ? buildInviteLink(invite.token) : '';

  return (
    <div className="ws-detail">
      <button type="button" className="ws-back" onClick={onBack} disabled={busy}>
        <ArrowLeft size={14} aria-hidden="true" /> All programs
      </button>
      <div className="ws-detail-head">
        <h3 className="ws-detail-name">{workspace.name}</h3>
        {workspace.program_name && <span className="ws-detail-institution">{workspace.program_name}</span>}
        <span className="ws-role-tag">{workspace.role.toUpperCase()}</span>
      </div>

      {manager && (
        <section className="ws-section" aria-label="Invite link">
          <h4>
            <Link2 size={14} aria-hidden="true" /> Invite link
          </h4>
          <p className="ws-hint">Anyone holding this link can ask to join. You approve each request below.</p>
          {invite ? (
            <div className="ws-invite">
              <input ref={linkField} readOnly value={link} aria-label="Invite link address" onFocus={(e) => e.target.select()} />
              <button
                type="button"
                className="btn btn-sm"
                title="Copy link"
                aria-label="Copy link"
                onClick={() => void copyText(link, linkField.current).then((ok) => setCopied(ok))}
              >
                {copied ? <Check size={14} /> : <Copy size={14} />}
              </button>
            </div>
          ) : (
            <p className="ws-hint">No active link.</p>
          )}
          <div className="ws-row-buttons">
            <button
              type="button"
              className="btn btn-sm"
              disabled={busy || !currentUserId}
              onClick={() =>
                void change(
                  () => createInvite(id, currentUserId!),
                  invite ? 'New link created — the old one no longer works.' : 'Invite link created.',
                )
              }
            >
              {invite ? 'Replace link' : 'Create link'}
            </button>
            {invite && (
              <button
                type="button"
                className="btn btn-sm"
                disabled={busy}
                onClick={() =>
                  void confirmDialog('Revoke this invite link? Anyone still holding it will not be able to join.', { action: 'Revoke' }).then((yes) => {
                    if (yes) void change(() => revokeInvites(id), 'Link revoked.');
                  })
                }
              >
                <X size={13} aria-hidden="true" /> Revoke
              </button>
            )}
          </div>
          {inviteUses.length > 0 && (
            <ul className="ws-invite-uses" aria-label="Invite link used by">
              {inviteUses.map((u) => (
                <li key={`${u.userId} ${u.usedAt}`}>
                  <span>
                    <strong>{u.who}</strong> used {u.linkActive ? 'this link' : 'an earlier link'}
                  </span>
                  <span className="ws-activity-time">{formatShortAgo(u.usedAt)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}

      {manager && waiting.length > 0 && (
        <section className="ws-section" aria-label="Awaiting approval">
          <h4>
            <UserCheck size={14} aria-hidden="true" /> Awaiting approval ({waiting.length})
          </h4>
          <ul className="ws-members">
            {waiting.map((m) => (
              <li key={m.userId} className="ws-member">
                <span className="ws-member-text">
                  <span className="ws-member-name">{m.name}</span>
                  {m.clinicalRole && <span className="ws-member-role">{m.clinicalRole}</span>}
                </span>
                <button
                  type="button"
                  className="btn btn-sm btn-primary"
                  disabled={busy}
                  onClick={() =>
                    void change(async () => {
                      await approveMember(id, m.userId);
                      record(m, 'approved');
                    }, `${m.name} approved.`)
                  }
                >
                  <Check size={13} aria-hidden="true" /> Approve
                </button>
                <button
                  type="button"
                  className="btn btn-sm"
                  title="Decline request"
                  aria-label={`Decline ${m.name}`}
                  disabled={busy}
                  onClick={() =>
                    void change(async () => {
                      await rejectMember(id, m.userId);
                      record(m, 'declined');
                    }, 'Request declined.')
                  }
                >
                  <X size={13} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section className="ws-section" aria-label="Members">
        <h4>
          <Users size={14} aria-hidden="true" /> Members ({active.length})
        </h4>
        <ul className="ws-members">
          {active.map((m) => {
            const isMe = m.userId === currentUserId;
            const nextRole = m.role === 'admin' ? 'member' : 'admin';
            return (
              <li key={m.userId} className="ws-member">
                <span className="ws-member-text">
                  <span className="ws-member-name">
                    {m.name}
                    {isMe && <span className="ws-you">you</span>}
                  </span>
                  <span className="ws-member-role">{m.clinicalRole || 'Member'}</span>
                </span>
                <span className="ws-role-tag">{m.role.toUpperCase()}</span>
                {owner && !isMe && m.role !== 'owner' && (
                  <>
                    <button
                      type="button"
                      className="btn btn-sm"
                      disabled={busy}
                      onClick={() =>
                        void change(async () => {
                          await setMemberRole(id, m.userId, nextRole);
                          record(m, `made ${nextRole}`);
                        }, 'Role updated.')
                      }
                    >
                      {m.role === 'admin' ? 'Make member' : 'Make admin'}
                    </button>
                    <button
                      type="button"
                      className="btn btn-sm ws-danger"
                      title="Remove from program"
                      aria-label={`Remove ${m.name} from program`}
                      disabled={busy}
                      onClick={() =>
                        void confirmDialog(`Remove ${m.name} from "${workspace.name}"?`, { action: 'Remove' }).then((yes) => {
                          if (!yes) return;
                          void change(async () => {
                            await removeMember(id, m.userId);
                            record(m, 'removed');
                          }, `${m.name} removed.`);
                        })
                      }
                    >
                      <Trash2 size={13} aria-hidden="true" />
                    </button>
                  </>
                )}
              </li>
            );
          })}
        </ul>
      </section>

      {activity.length > 0 && (
        <section className="ws-section" aria-label="Recent changes">
          <h4>
            <History size={14} aria-hidden="true" /> Recent changes
          </h4>
          <ul className="ws-activity">
            {activity.map((a) => (
              <li key={a.id}>
                <span>
                  <strong>{nameOf(a.actorId)}</strong> {a.action} {a.entity}
                  {a.detail ? ` — ${a.detail}` : ''}
                </span>
                <span className="ws-activity-time">{formatShortAgo(a.at)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}

      <footer className="ws-detail-footer">
        <div className="ws-footer-item">
          <button type="button" className="btn btn-sm" disabled={busy} onClick={onExport}>
            <Download size={13} aria-hidden="true" /> Export my contributions
          </button>
          <span className="ws-hint">Saves what you published here as a file you can import into your own vault.</span>
        </div>
        {owner ? (
          <p className="ws-hint">You own this program, so you cannot leave it — a program cannot be left without its owner.</p>
        ) : (
          <button type="button" className="btn btn-sm ws-danger" disabled={busy} onClick={onLeave}>
            <LogOut size={13} aria-hidden="true" /> Leave this program
          </button>
        )}
      </footer>
    </div>
  );
}
