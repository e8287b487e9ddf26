/** Stands in for the operative-report import until that dialog exists: says what it will do and closes. */
import { FilePlus } from 'lucide-react';

export function ImportOpReportDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="info-modal-backdrop" onClick={onClose}>
      <div
        className="info-modal card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="import-op-title"
        onClick={(e) => e.stopPropagation()}
      >
        <FilePlus size={22} className="info-modal-icon" aria-hidden="true" />
        <h2 id="import-op-title" className="info-modal-title">
          Import Op Report
        </h2>
        <p className="info-modal-message">Importing operative reports is not available in this version yet.</p>
        <button type="button" className="btn" autoFocus onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  );
}
