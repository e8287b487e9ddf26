// stand-in
/** Placeholder of the Word export dialog until its own module lands. */
export function WordExportDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="tpl-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label="Export as Word Document" className="tpl-dialog">
        <header className="tpl-dialog-head">
          <div>
            <h2>Export as Word Document</h2>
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
