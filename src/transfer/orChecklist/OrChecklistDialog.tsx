/** "OR-Ready Print Checklist": one surgeon's set-up, steps and implants for one procedure, as a printable page. */
import { useEffect, useState } from 'react';
import { SearchableSelect } from '../../app/shared/SearchableSelect';
import { procedureOptions, surgeonOptions } from '../../app/shared/surgeonProcedures';
import { useStore } from '../../store';
import '../exportDialog.css';
import { buildOrChecklistHtml } from './checklistHtml';
import { orChecklistFileName, readOrChecklistInput } from './exportChecklist';
import { saveOrPrintHtml } from './save';

const NO_SURGEON = '— No surgeon (shared content only) —';
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function OrChecklistDialog({ onClose }: { onClose: () => void }) {
  const surgeons = useStore((s) => s.surgeons);
  const procedures = useStore((s) => s.procedures);
  const [surgeonId, setSurgeonId] = useState('');
  const [procId, setProcId] = useState('');
  const [running, setRunning] = useState(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const procedure = procedures.find((p) => p.id === procId) ?? null;
  const surgeon = surgeons.find((s) => s.id === surgeonId) ?? null;

  const generate = async () => {
    if (!procedure || running) return;
    setRunning(true);
    try {
      const input = await readOrChecklistInput(procedure, surgeon);
      await saveOrPrintHtml(buildOrChecklistHtml(input), orChecklistFileName(procedure.name));
      onClose();
    } catch (e) {
      console.error('[Selvane] Print checklist failed:', messageOf(e));
      setRunning(false);
    }
  };

  return (
    <div className="export-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label="OR-Ready Print Checklist" className="export-dialog">
        <header className="export-dialog-head">
          <div>
            <h2>OR-Ready Print Checklist</h2>
            <p>Single-page, high-contrast Setup + Steps + Implants for sterile-field reference</p>
          </div>
          <button type="button" className="export-dialog-close" aria-label="Close" title="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="export-dialog-body">
          <div className="export-field">
            <span className="export-field-label">Surgeon</span>
            <SearchableSelect
              ariaLabel="Surgeon"
              options={surgeonOptions(surgeons)}
              value={surgeonId}
              onChange={setSurgeonId}
              placeholder={NO_SURGEON}
              emptyLabel={NO_SURGEON}
            />
          </div>
          <div className="export-field">
            <span className="export-field-label">Procedure</span>
            <SearchableSelect ariaLabel="Procedure" options={procedureOptions(procedures)} value={procId} onChange={setProcId} placeholder="— Select a procedure —" />
          </div>
        </div>
        <footer className="export-dialog-foot">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={!procedure || running} onClick={() => void generate()}>
            {running ? 'Generating…' : 'Generate & Print'}
          </button>
        </footer>
      </div>
    </div>
  );
}
