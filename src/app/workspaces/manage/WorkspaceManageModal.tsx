/**
 * The program manager: the account's programs, creating one, joining one by
 * an invite link, and the detail of one program. Loaded on demand from the
 * workspace switcher.
 */
import { Users, X } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { createPortal } from 'react-dom';
import { getSetting, setSetting } from '../../../db';
import { inviteErrorMessage } from '../../../lib/workspaces';
import { confirmDialog, saveFileAs } from '../../../platform/files';
import { useStore } from '../../../store';
import { exportMyContributions } from '../../../transfer/programCopy';
import { buildContributionsFile, contributionsFileName, exportNotice } from './contributionsFile';
import { CreateWorkspaceForm, JoinWorkspaceForm, WorkspaceList } from './ManageParts';
import { SharingConsentDialog } from './SharingConsentDialog';
import { WorkspaceDetail, type RunOperation } from './WorkspaceDetail';
import '../workspaces.css';

export const CONSENT_SETTING = 'workspace_sharing_consent_at';
const NOTHING_TO_EXPORT =
  'Nothing to export — no record of you publishing anything into this program. Only items you published yourself are included.';

type Tab = 'mine' | 'create' | 'join';
const TABS: ReadonlyArray<readonly [Tab, string]> = [
  ['mine', 'My programs'],
  ['create', 'Create'],
  ['join', 'Join with a link'],
];

interface PendingConsent {
  action: 'create' | 'join';
  operation: () => Promise<unknown>;
  notice: string;
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function WorkspaceManageModal({ onClose }: { onClose: () => void }) {
  const workspaces = useStore((s) => s.workspaces);
  const currentUserId = useStore((s) => s.authUser?.id ?? null);
  const [tab, setTab] = useState<Tab>('mine');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  // undefined: not read yet; null: never given (or unreadable).
  const [consentAt, setConsentAt] = useState<string | null | undefined>(undefined);
  const [pendingConsent, setPendingConsent] = useState<PendingConsent | null>(null);
  const titleId = useId();

  useEffect(() => {
    void useStore.getState().loadWorkspaces();
    getSetting(CONSENT_SETTING)
      .then((v) => setConsentAt(v || null))
      .catch(() => setConsentAt(null));
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !busy && !pendingConsent) onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [busy, pendingConsent, onClose]);

  const run: RunOperation = async (operation, done) => {
    setBusy(true);
    setError('');
    setNotice('');
    try {
      const result = await operation();
      const text = typeof done === 'function' ? done(result) : done;
      if (text) setNotice(text);
      return true;
    } catch (e) {
      setError(messageOf(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const withConsent = (action: 'create' | 'join', operation: () => Promise<unknown>, successNotice: string) => {
    if (consentAt) void run(operation, successNotice);
    else setPendingConsent({ action, operation, notice: successNotice });
  };

  const acceptConsent = async () => {
    const pending = pendingConsent;
    const now = new Date().toISOString();
    try {
      await setSetting(CONSENT_SETTING, now);
    } catch {
      // Asking again on another day is better than not going on now.
    }
    setConsentAt(now);
    setPendingConsent(null);
    if (pending) await run(pending.operation, pending.notice);
  };

  const switchTab = (next: Tab) => {
    setTab(next);
    setError('');
    setNotice('');
  };

  const create = (name: string, programName: string) =>
    withConsent(
      'create',
      async () => {
        const row = await useStore.getState().createWorkspace({ name, programName });
        setTab('mine');
        setSelectedId(row.id);
      },
      'Program created — you are its owner.',
    );

  const join = (link: string) =>
    withConsent(
      'join',
      async () => {
        const result = await useStore.getState().joinWorkspaceByInvite(link);
        if (!result?.ok) throw new Error(inviteErrorMessage(result?.error));
        setTab('mine');
        setSelectedId(result.status === 'active' && result.workspace_id ? result.workspace_id : null);
      },
      'Request sent. An admin of that program has to approve you before you can see its content.',
    );

  const selected = selectedId ? workspaces.find((w) => w.id === selectedId && w.status === 'active') : undefined;

  const leave = async () => {
    if (!selected) return;
    const yes = await confirmDialog(
      `Leave "${selected.name}"? You will lose access to everything shared in it.\n\nYour own vault is not affected — publishing copies into a program, so your copy of anything you contributed stays with you.`,
      { action: 'Leave' },
    );
    if (!yes) return;
    const id = selected.id;
    void run(async () => {
      await useStore.getState().leaveWorkspace(id);
      setSelectedId(null);
    }, 'You left the program.');
  };

  const exportContributions = () => {
    if (!selected) return;
    const program = { id: selected.id, name: selected.name };
    void run(
      async () => {
        const result = await exportMyContributions(program.id);
        if (result.bundles.length === 0) throw new Error(NOTHING_TO_EXPORT);
        const saved = await saveFileAs({
          suggestedName: contributionsFileName(program.name),
          text: JSON.stringify(buildContributionsFile(program, result), null, 2),
          extensions: ['kzbundle', 'json'],
        });
        return saved ? result : null;
      },
      (r) => {
        const result = r as { exported: number; missing: number } | null;
        return result ? exportNotice(result.exported, result.missing) : undefined;
      },
    );
  };

  return createPortal(
    <div className="ws-backdrop" onClick={() => !busy && !pendingConsent && onClose()}>
      <div className="ws-dialog ws-manage card" role="dialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
        <header className="ws-dialog-head">
          <h2 id={titleId} className="ws-dialog-title">
            <Users size={17} aria-hidden="true" /> Shared Programs
          </h2>
          <button type="button" className="ws-close" title="Close" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div className="ws-tabs" role="tablist">
          {TABS.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={`ws-tab${tab === id ? ' active' : ''}`} disabled={busy} onClick={() => switchTab(id)}>
              {label}
            </button>
          ))}
        </div>
        {error && (
          <div className="ws-error" role="alert">
            {error}
          </div>
        )}
        {notice && (
          <div className="ws-notice" role="status">
            {notice}
          </div>
        )}
        <div className="ws-body">
          {tab === 'mine' &&
            (selected ? (
              <WorkspaceDetail
                key={selected.id}
                workspace={selected}
                currentUserId={currentUserId}
                busy={busy}
                run={run}
                onBack={() => setSelectedId(null)}
                onLeave={() => void leave()}
                onExport={exportContributions}
              />
            ) : (
              <WorkspaceList workspaces={workspaces} onSelect={setSelectedId} />
            ))}
          {tab === 'create' && <CreateWorkspaceForm busy={busy} onCreate={create} />}
          {tab === 'join' && <JoinWorkspaceForm busy={busy} onJoin={join} />}
        </div>
      </div>
      {pendingConsent && (
        <SharingConsentDialog action={pendingConsent.action} busy={busy} onCancel={() => setPendingConsent(null)} onAccept={() => void acceptConsent()} />
      )}
    </div>,
    document.body,
  );
}
