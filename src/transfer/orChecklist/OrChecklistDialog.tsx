/** "OR-Ready Print Checklist": one surgeon's set-up, steps and implants for one procedure, as a printable page. */
import { useState } from 'react';
import { SearchableSelect } from '../../ui/SearchableSelect';
import { procedureOptions } from '../../ui/surgeonProcedures';
import { useStore } from '../../store';
import { ExportDialogFrame, ExportSurgeonField } from '../ExportDialogFrame';
import { buildOrChecklistHtml } from './checklistHtml';
import { orChecklistFileName, readOrChecklistInput } from './exportChecklist';
import { saveOrPrintHtml } from './save';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function OrChecklistDialog({ onClose }: { onClose: () => void }) {
  const surgeons = useStore((s) => s.surgeons);
  const procedures = useStore((s) => s.procedures);
  const [surgeonId, setSurgeonId] = useState('');
  const [procId, setProcId] = useState('');
  const [running, setRunning] = useState(false);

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
    <ExportDialogFrame
      title="OR-Ready Print Checklist"
      subtitle="Single-page, high-contrast Setup + Steps + Implants for sterile-field reference"
      onClose={onClose}
      footer={
        <button type="button" className="btn btn-primary" disabled={!procedure || running} onClick={() => void generate()}>
          {running ? 'Generating…' : 'Generate & Print'}
        </button>
      }
    >
      <ExportSurgeonField surgeons={surgeons} value={surgeonId} onChange={setSurgeonId} />
      <div className="export-field">
        <span className="export-field-label">Procedure</span>
        <SearchableSelect ariaLabel="Procedure" options={procedureOptions(procedures)} value={procId} onChange={setProcId} placeholder="— Select a procedure —" />
      </div>
    </ExportDialogFrame>
  );
}
