import { LockIcon } from '../icons';
import './sections.css';

/** Shown in place of a row's buttons while another member edits that row. */
export function RowLockBadge({ name }: { name: string }) {
  return (
    <span className="lock-chip row-lock-badge" title={`${name} is editing this row right now — it unlocks when they finish.`}>
      <LockIcon size={12} />
      <span className="lock-chip-name">{name}</span>
    </span>
  );
}
