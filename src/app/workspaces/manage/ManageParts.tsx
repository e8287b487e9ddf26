/** The program list and the create and join forms of the program manager. */
import { Clock, Link2, Plus } from 'lucide-react';
import { useState } from 'react';
import type { WorkspaceSummary } from '../../../lib/workspaces';
import { sitePageUrl } from '../../../lib/site';

export function WorkspaceList({ workspaces, onSelect }: { workspaces: readonly WorkspaceSummary[]; onSelect: (id: string) => void }) {
  if (workspaces.length === 0) {
    return (
      <p className="ws-empty">
        <span>You are not in any shared programs yet.</span>
        <br />
        <span>Create one, or join with an invite link from your program.</span>
      </p>
    );
  }
  return (
    <ul className="ws-list" aria-label="Your programs">
      {workspaces.map((w) => {
        const pending = w.status === 'pending';
        return (
          <li key={w.id}>
            <button type="button" className={`ws-list-row${pending ? ' pending' : ''}`} disabled={pending} onClick={() => onSelect(w.id)}>
              <span className="ws-list-text">
                <span className="ws-list-name">{w.name}</span>
                {w.program_name && <span className="ws-list-institution">{w.program_name}</span>}
              </span>
              {pending ? (
                <span className="ws-list-state">
                  <Clock size={12} aria-hidden="true" /> Awaiting approval
                </span>
              ) : (
                <span className="ws-role-tag">{w.role.toUpperCase()}</span>
              )}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function CreateWorkspaceForm({ busy, onCreate }: { busy: boolean; onCreate: (name: string, programName: string) => void }) {
  const [name, setName] = useState('');
  const [institution, setInstitution] = useState('');
  const submit = () => {
    if (!busy && name.trim()) onCreate(name.trim(), institution.trim());
  };
  return (
    <form
      className="ws-form"
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <p className="ws-text">
        A shared program is a separate library that everyone you invite can read and edit. Your own vault stays private and is never touched by it.
      </p>
      <label className="ws-field">
        <span>Program name</span>
        <input value={name} autoFocus placeholder="e.g. Orthopaedic Residency" onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="ws-field">
        <span>Institution (optional)</span>
        <input value={institution} placeholder="e.g. St. Mary's Hospital" onChange={(e) => setInstitution(e.target.value)} />
      </label>
      <div className="ws-buttons">
        <button type="submit" className="btn btn-primary" disabled={busy || !name.trim()}>
          <Plus size={14} aria-hidden="true" /> Create program
        </button>
      </div>
    </form>
  );
}

export function JoinWorkspaceForm({ busy, onJoin }: { busy: boolean; onJoin: (link: string) => void }) {
  const [link, setLink] = useState('');
  return (
    <form
      className="ws-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && link.trim()) onJoin(link.trim());
      }}
    >
      <p className="ws-text">
        Paste the invite link someone in the program sent you. An admin of the program has to approve your request before its shared content appears.
      </p>
      <label className="ws-field">
        <span>Invite link</span>
        <input value={link} autoFocus placeholder={`${sitePageUrl('join')}?invite=…`} onChange={(e) => setLink(e.target.value)} />
      </label>
      <div className="ws-buttons">
        <button type="submit" className="btn btn-primary" disabled={busy || !link.trim()}>
          <Link2 size={14} aria-hidden="true" /> Request to join
        </button>
      </div>
    </form>
  );
}
