/** "Export Preferences": one surgeon's card for one procedure as a Word document, sections chosen by the user. */
import { useEffect, useMemo, useRef, useState } from 'react';
import { SearchableSelect } from '../../ui/SearchableSelect';
import { narrowedNote, procedureFitsSurgeon, procedureOptions, proceduresForSurgeon } from '../../ui/surgeonProcedures';
import { useStore } from '../../store';
import { ExportDialogFrame, ExportSurgeonField } from '../ExportDialogFrame';
import { readWordExportInput, wordExportFileName } from './exportWord';
import { saveWordDocument } from './save';
import { ALL_WORD_EXPORT_SECTIONS, WORD_EXPORT_SECTIONS, type WordExportSectionKey } from './sections';
import { buildWordHtml } from './wordHtml';

/** How long the button reads "✓ Exported!" after an export. */
export const EXPORTED_MS = 3_000;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function WordExportDialog({ onClose }: { onClose: () => void }) {
  const surgeons = useStore((s) => s.surgeons);
  const procedures = useStore((s) => s.procedures);
  const [surgeonId, setSurgeonId] = useState('');
  const [procId, setProcId] = useState('');
  const [ticked, setTicked] = useState<Set<WordExportSectionKey>>(() => new Set(ALL_WORD_EXPORT_SECTIONS));
  const [running, setRunning] = useState(false);
  const [exported, setExported] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const surgeon = surgeons.find((s) => s.id === surgeonId) ?? null;
  const offered = useMemo(() => proceduresForSurgeon(procedures, surgeon), [procedures, surgeon]);
  const procedure = procedures.find((p) => p.id === procId) ?? null;

  const chooseSurgeon = (id: string) => {
    setSurgeonId(id);
    const next = surgeons.find((s) => s.id === id);
    if (!procedureFitsSurgeon(procedure, next)) setProcId('');
  };

  const toggle = (key: WordExportSectionKey) =>
    setTicked((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const run = async () => {
    if (!procedure || running) return;
    setRunning(true);
    try {
      const input = await readWordExportInput(procedure, surgeon, ticked);
      const saved = await saveWordDocument(buildWordHtml(input), wordExportFileName(procedure.name, surgeon?.name));
      if (saved) {
        setExported(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setExported(false), EXPORTED_MS);
      }
    } catch (e) {
      console.error('[Selvane] Export error:', messageOf(e));
    } finally {
      setRunning(false);
    }
  };

  const label = running ? 'Exporting…' : exported ? '✓ Exported!' : '↓ Export Word Document';
  return (
    <ExportDialogFrame
      title="Export Preferences"
      subtitle="Generate a Word document with surgeon preferences"
      onClose={onClose}
      footer={
        <button type="button" className="btn btn-primary" disabled={!procedure || running} onClick={() => void run()}>
          {label}
        </button>
      }
    >
      <ExportSurgeonField surgeons={surgeons} value={surgeonId} onChange={chooseSurgeon} />
      <div className="export-field">
        <span className="export-field-label">
          Procedure Template
          {surgeon ? <span className="export-field-note">{narrowedNote(offered.length, procedures.length)}</span> : null}
        </span>
        <SearchableSelect
          ariaLabel="Procedure Template"
          options={procedureOptions(offered)}
          value={procId}
          onChange={setProcId}
          placeholder="— Select a procedure —"
        />
      </div>
      <div className="export-field">
        <div className="export-sections-head">
          <span className="export-field-label">Sections to Include</span>
          <span className="export-sections-links">
            <button type="button" className="export-link" onClick={() => setTicked(new Set(ALL_WORD_EXPORT_SECTIONS))}>
              Select All
            </button>
            <button type="button" className="export-link" onClick={() => setTicked(new Set())}>
              Clear All
            </button>
          </span>
        </div>
        <ul className="export-sections">
          {WORD_EXPORT_SECTIONS.map((s) => (
            <li key={s.key}>
              <label className="export-section">
                <input type="checkbox" checked={ticked.has(s.key)} onChange={() => toggle(s.key)} />
                <span>{s.label}</span>
              </label>
            </li>
          ))}
        </ul>
      </div>
    </ExportDialogFrame>
  );
}
