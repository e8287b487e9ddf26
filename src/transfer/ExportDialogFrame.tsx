/** The frame both procedure-document dialogs share: backdrop, title block, body and footer, closed by Escape. */
import { useEffect, type ReactNode } from 'react';
import { SearchableSelect } from '../ui/SearchableSelect';
import { surgeonOptions } from '../ui/surgeonProcedures';
import type { Surgeon } from '../db/types';
import './exportDialog.css';

export interface ExportDialogFrameProps {
  title: string;
  subtitle: string;
  onClose: () => void;
  footer: ReactNode;
  children: ReactNode;
}

export function ExportDialogFrame({ title, subtitle, onClose, footer, children }: ExportDialogFrameProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="export-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label={title} className="export-dialog">
        <header className="export-dialog-head">
          <div>
            <h2>{title}</h2>
            <p>{subtitle}</p>
          </div>
          <button type="button" className="export-dialog-close" aria-label="Close" title="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="export-dialog-body">{children}</div>
        <footer className="export-dialog-foot">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          {footer}
        </footer>
      </div>
    </div>
  );
}

const NO_SURGEON = '— No surgeon (shared content only) —';

/** "Surgeon": every surgeon, or none for the shared content only. */
export function ExportSurgeonField({ surgeons, value, onChange }: { surgeons: readonly Surgeon[]; value: string; onChange: (id: string) => void }) {
  return (
    <div className="export-field">
      <span className="export-field-label">Surgeon</span>
      <SearchableSelect ariaLabel="Surgeon" options={surgeonOptions(surgeons)} value={value} onChange={onChange} placeholder={NO_SURGEON} emptyLabel={NO_SURGEON} />
    </div>
  );
}
