/** A centred notice over the whole window with one "Got it" button. */
import { Info } from 'lucide-react';
import { useId } from 'react';

export function InfoModal({ title, message, onClose }: { title: string; message: string; onClose: () => void }) {
  const titleId = useId();
  return (
    <div className="info-modal-backdrop" onClick={onClose}>
      <div
        className="info-modal card"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onClick={(e) => e.stopPropagation()}
      >
        <Info size={22} className="info-modal-icon" aria-hidden="true" />
        <h2 id={titleId} className="info-modal-title">
          {title}
        </h2>
        <p className="info-modal-message">{message}</p>
        <button type="button" className="btn btn-primary" autoFocus onClick={onClose}>
          Got it
        </button>
      </div>
    </div>
  );
}
