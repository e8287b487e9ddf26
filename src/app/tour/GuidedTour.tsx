// stand-in
/** The guided tour overlay (a placeholder until the tour itself lands). */
export interface GuidedTourProps {
  onClose: () => void;
}

export function GuidedTour({ onClose }: GuidedTourProps) {
  return (
    <div role="dialog" aria-modal="true" aria-label="Guided Tour" style={{ position: 'fixed', inset: 0, zIndex: 1400, background: 'rgba(0,0,0,0.5)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <div style={{ background: 'var(--bg-white)', color: 'var(--text-primary)', padding: 24, borderRadius: 12 }}>
        <p>Welcome to Selvane.</p>
        <button type="button" className="btn btn-primary" onClick={onClose}>
          Close tour
        </button>
      </div>
    </div>
  );
}

export default GuidedTour;
