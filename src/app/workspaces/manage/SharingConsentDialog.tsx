/** The one-time warning before the first create or join: what becomes visible to a program's members. */
import { AlertTriangle, ShieldCheck } from 'lucide-react';
import { useId, useState } from 'react';

const POINTS: ReadonlyArray<readonly [string, string]> = [
  [
    'Other members can see what you add there',
    'Anything you add while working in the program — procedures, surgeon preferences, steps, implants, notes, images and documents — is visible to every member of that program.',
  ],
  ['Program admins can delete your contributions', 'An admin can remove content you added, and can remove you from the program.'],
  [
    'Leaving does not take your contributions with you',
    'If you leave, you lose access to the program, and the copy of what you contributed stays in it. Your own copy is unaffected — publishing copies into the program, it never moves anything out of your vault.',
  ],
];

export interface SharingConsentDialogProps {
  action: 'create' | 'join';
  onAccept: () => void;
  onCancel: () => void;
  busy: boolean;
}

export function SharingConsentDialog({ action, onAccept, onCancel, busy }: SharingConsentDialogProps) {
  const [understood, setUnderstood] = useState(false);
  const titleId = useId();
  return (
    <div className="ws-backdrop ws-backdrop-top" onClick={(e) => {
        e.stopPropagation();
        if (!busy) onCancel();
      }}
    >
      <div className="ws-dialog ws-consent card" role="dialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
        <h2 id={titleId} className="ws-dialog-title">
          Before you continue
        </h2>
        <p className="ws-text">
          {action === 'create' ? 'Creating' : 'Joining'} a shared program changes who can see what you add. Please read this — it is short, and it is
          the only time we will ask.
        </p>
        <ul className="ws-consent-points">
          {POINTS.map(([head, body]) => (
            <li key={head} className="ws-warning">
              <AlertTriangle size={15} aria-hidden="true" />
              <div>
                <strong>{head}</strong>
                <p>{body}</p>
              </div>
            </li>
          ))}
        </ul>
        <div className="ws-safe">
          <ShieldCheck size={15} aria-hidden="true" />
          <div>
            <strong>What never leaves your own vault</strong>
            <p>
              Your API keys, and your case log — which cases you completed, when, and any notes you typed during a case. These stay private in both
              modes. Your personal vault is untouched by anything you do in a program, and nothing you publish is ever removed from it.
            </p>
          </div>
        </div>
        <p className="ws-warning ws-warning-line">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>
            Never enter patient-identifying information. This matters more here than in your own vault, because everything you add is visible to the
            whole program.
          </span>
        </p>
        <label className="ws-check">
          <input type="checkbox" checked={understood} disabled={busy} onChange={(e) => setUnderstood(e.target.checked)} />
          <span>I understand what becomes visible to other members, and that I am responsible for what I share.</span>
        </label>
        <div className="ws-buttons">
          <button type="button" className="btn" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={!understood || busy} onClick={onAccept}>
            {busy ? 'Working…' : action === 'create' ? 'Create program' : 'Continue'}
          </button>
        </div>
      </div>
    </div>
  );
}
