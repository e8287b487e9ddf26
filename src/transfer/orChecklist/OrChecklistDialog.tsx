// stand-in
/** Placeholder of the OR checklist dialog until its own module lands. */
export function OrChecklistDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="tpl-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label="Print OR Checklist" className="tpl-dialog">
        <header className="tpl-dialog-head">
          <div>
            <h2>Print OR Checklist</h2>
          </div>
        </header>
        <footer className="tpl-dialog-foot">
          <button type="button" className="btn" onClick={onClose}>
            Close
          </button>
        </footer>
      </div>
    </div>
  );
}
