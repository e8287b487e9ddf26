import { AlertTriangle } from 'lucide-react';
import { useId, type CSSProperties } from 'react';

export interface UnsavedChangesPromptProps {
  onStay: () => void;
  onLeave: () => void;
}

// Covers its dialog (the nearest positioned ancestor), corners included.
const overlayStyle: CSSProperties = {
  position: 'absolute',
  inset: 0,
  zIndex: 20,
  borderRadius: 'inherit',
  background: 'rgba(15, 23, 42, 0.45)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 16,
};

const cardStyle: CSSProperties = {
  width: 'min(380px, 100%)',
  boxSizing: 'border-box',
  padding: '22px 22px 18px',
  borderRadius: 12,
  background: 'var(--bg-white, #fff)',
  color: 'var(--text-primary, #0f172a)',
  boxShadow: '0 16px 40px rgba(15, 23, 42, 0.25)',
  textAlign: 'center',
};

/** Asks whether to leave a dialog whose changes are not saved. */
export function UnsavedChangesPrompt({ onStay, onLeave }: UnsavedChangesPromptProps) {
  const titleId = useId();
  const textId = useId();
  return (
    <div className="unsaved-changes-overlay" style={overlayStyle}>
      <div role="alertdialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={textId} style={cardStyle}>
        <AlertTriangle size={32} color="#f59e0b" aria-hidden="true" style={{ display: 'block', margin: '0 auto 10px' }} />
        <h3 id={titleId} style={{ margin: '0 0 6px', fontSize: 16, fontWeight: 600 }}>
          Leave without saving?
        </h3>
        <p id={textId} style={{ margin: '0 0 18px', fontSize: 13.5, lineHeight: 1.5, color: 'var(--text-secondary, #475569)' }}>
          You have unsaved changes. If you leave now, your work will be lost.
        </p>
        <div style={{ display: 'flex', gap: 8, justifyContent: 'center' }}>
          <button type="button" className="btn" onClick={onStay} autoFocus>
            Keep editing
          </button>
          <button
            type="button"
            className="btn btn-primary"
            onClick={onLeave}
            style={{ background: 'var(--accent, #2563eb)', color: 'var(--accent-text, #fff)', borderColor: 'var(--accent, #2563eb)' }}
          >
            Leave anyway
          </button>
        </div>
      </div>
    </div>
  );
}
