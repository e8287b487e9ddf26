/** "Procedure Templates": one surgeon's data for one procedure to a JSON file, or such a file applied to a surgeon and procedure. */
import { Download, Upload } from 'lucide-react';
import { useId, useState } from 'react';
import type { Procedure, Surgeon } from '../../db';
import { SearchableSelect } from '../../ui/SearchableSelect';
import { buildProcedureTemplateFile } from './build';
import { pickJsonFileText, saveJsonExport } from './files';
import { procedureTemplateFileName, type ProcedureTemplateFile } from './format';
import { applyProcedureTemplate, parseProcedureTemplate, procedureTemplateCounts } from './procedureTemplate';
import { DialogChoice, DialogDone, messageOf, OptionSelect, TemplateDialogFrame } from './TemplateDialogFrame';

export type ProcedureTemplateStep = 'choose' | 'exportSetup' | 'importConfirm' | 'importReview' | 'exportDone' | 'importDone';

export interface ProcedureTemplateDialogProps {
  procedures: Procedure[];
  surgeons: Surgeon[];
  selectedProcId: string | null;
  activeSurgeonId: string | null;
  initialStep?: 'choose' | 'exportSetup' | 'importConfirm';
  onClose(): void;
}

/** The procedures offered for a surgeon: those of his specialties when he has any. */
export function proceduresForSurgeon(procedures: readonly Procedure[], surgeon: Surgeon | undefined): Procedure[] {
  const subs = surgeon?.subspecialty_ids ?? [];
  return subs.length > 0 ? procedures.filter((p) => subs.includes(p.subspecialty_id)) : [...procedures];
}

export function countsLine(c: { steps: number; instruments: number; implants: number }): string {
  return `${c.steps} steps · ${c.instruments} instruments · ${c.implants} implants`;
}

interface PairPickerProps {
  procedures: Procedure[];
  surgeons: Surgeon[];
  surgeonId: string;
  procId: string;
  surgeonLabel: string;
  procedureLabel: string;
  surgeonEmpty: string;
  searchable: boolean;
  disabled: boolean;
  onSurgeon(id: string): void;
  onProcedure(id: string): void;
}

/** A surgeon and a procedure, the procedures narrowed to the surgeon's specialties. */
function PairPicker(props: PairPickerProps) {
  const { procedures, surgeons, surgeonId, procId, disabled } = props;
  const surgeonFieldId = useId();
  const procFieldId = useId();
  const surgeon = surgeons.find((s) => s.id === surgeonId);
  const offered = proceduresForSurgeon(procedures, surgeon);
  const narrowed = offered.length < procedures.length;

  const chooseSurgeon = (id: string) => {
    props.onSurgeon(id);
    const next = surgeons.find((s) => s.id === id);
    const proc = procedures.find((p) => p.id === procId);
    const subs = next?.subspecialty_ids ?? [];
    if (proc && subs.length > 0 && !subs.includes(proc.subspecialty_id)) props.onProcedure('');
  };

  return (
    <div className="tpl-fields">
      <div className="tpl-field">
        <label htmlFor={surgeonFieldId} id={`${surgeonFieldId}-label`}>
          {props.surgeonLabel}
        </label>
        {props.searchable ? (
          <div aria-labelledby={`${surgeonFieldId}-label`} role="group">
            <SearchableSelect
              options={surgeons.map((s) => ({ value: s.id, label: s.name }))}
              value={surgeonId}
              onChange={chooseSurgeon}
              emptyLabel={props.surgeonEmpty}
              listMaxHeight={150}
            />
          </div>
        ) : (
          <OptionSelect id={surgeonFieldId} label={props.surgeonLabel} emptyLabel={props.surgeonEmpty} value={surgeonId} options={surgeons} disabled={disabled} onChange={chooseSurgeon} />
        )}
      </div>
      <div className="tpl-field">
        <label htmlFor={procFieldId}>
          {props.procedureLabel}
          {narrowed && <span className="tpl-field-hint"> ({offered.length} in surgeon&apos;s specialty)</span>}
        </label>
        <OptionSelect id={procFieldId} label={props.procedureLabel} emptyLabel="— Select procedure —" value={procId} options={offered} disabled={disabled} onChange={props.onProcedure} />
      </div>
    </div>
  );
}

export function ProcedureTemplateDialog({ procedures, surgeons, selectedProcId, activeSurgeonId, initialStep = 'choose', onClose }: ProcedureTemplateDialogProps) {
  const startSurgeon = activeSurgeonId && surgeons.some((s) => s.id === activeSurgeonId) ? activeSurgeonId : '';
  const startProc = selectedProcId && procedures.some((p) => p.id === selectedProcId) ? selectedProcId : '';
  const [step, setStep] = useState<ProcedureTemplateStep>(initialStep);
  const [surgeonId, setSurgeonId] = useState(startSurgeon);
  const [chosenProcId, setProcId] = useState(startProc);
  // The procedure acted on is the one the field shows: a choice the surgeon's specialties hide from the list counts as none.
  const offeredNow = proceduresForSurgeon(procedures, surgeons.find((s) => s.id === surgeonId));
  const procId = offeredNow.some((p) => p.id === chosenProcId) ? chosenProcId : '';
  const [file, setFile] = useState<ProcedureTemplateFile | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [doneLine, setDoneLine] = useState('');

  const go = (next: ProcedureTemplateStep) => {
    setError(null);
    setStep(next);
  };

  const run = async (work: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(messageOf(e, fallback));
    } finally {
      setBusy(false);
    }
  };

  const runExport = () =>
    run(async () => {
      const surgeon = surgeons.find((s) => s.id === surgeonId) ?? null;
      const out = await buildProcedureTemplateFile(procId, procedures, surgeon);
      await saveJsonExport(out, procedureTemplateFileName(out.procedure_name, surgeon?.name ?? null, out.exported_at));
      setDoneLine('Template saved as JSON.');
      setStep('exportDone');
    }, 'Export failed');

  const readFile = () =>
    run(async () => {
      const text = await pickJsonFileText();
      if (text === null) return;
      setFile(parseProcedureTemplate(text));
      setSurgeonId(startSurgeon);
      setProcId(startProc);
      setStep('importReview');
    }, 'Could not read file');

  const runApply = () =>
    run(async () => {
      if (!file) return;
      const result = await applyProcedureTemplate(file, procId, surgeonId);
      setDoneLine(`${countsLine(result)}${result.preferences ? ' · preferences applied' : ''}`);
      setStep('importDone');
    }, 'Import failed');

  const primary = (label: string, busyLabel: string, onClick: () => void, enabled = true) => (
    <button type="button" className="btn btn-primary" onClick={onClick} disabled={busy || !enabled}>
      {busy ? busyLabel : label}
    </button>
  );
  const backTo = (target: ProcedureTemplateStep) => (
    <button type="button" className="btn" onClick={() => go(target)} disabled={busy}>
      Back
    </button>
  );

  let footer;
  if (step === 'choose') {
    footer = (
      <button type="button" className="btn" onClick={onClose}>
        Cancel
      </button>
    );
  } else if (step === 'exportSetup') {
    footer = (
      <>
        {backTo('choose')}
        {primary('⬆ Export JSON', 'Exporting…', () => void runExport(), !!procId)}
      </>
    );
  } else if (step === 'importConfirm') {
    footer = (
      <>
        {backTo('choose')}
        {primary('⬇ Select File', 'Reading…', () => void readFile())}
      </>
    );
  } else if (step === 'importReview') {
    footer = (
      <>
        {backTo('importConfirm')}
        {primary('⬇ Import', 'Importing…', () => void runApply(), !!procId && !!surgeonId)}
      </>
    );
  } else {
    footer = (
      <button type="button" className="btn btn-primary" onClick={onClose} autoFocus>
        Done
      </button>
    );
  }

  const counts = file ? procedureTemplateCounts(file) : null;
  return (
    <TemplateDialogFrame
      title="Procedure Templates"
      subtitle="Import or export procedure template data as JSON"
      error={error}
      busy={busy}
      onClose={onClose}
      footer={footer}
      className="tpl-proc-dialog"
    >
      {step === 'choose' && (
        <div className="tpl-choices">
          <DialogChoice
            title="Export Template"
            description="Save steps, preferences and instruments to a JSON file"
            icon={<Upload size={20} />}
            onClick={() => go('exportSetup')}
          />
          <DialogChoice
            title="Import Template"
            description="Load procedure data from a previously exported JSON file"
            icon={<Download size={20} />}
            onClick={() => go('importConfirm')}
          />
        </div>
      )}

      {step === 'exportSetup' && (
        <>
          <PairPicker
            procedures={procedures}
            surgeons={surgeons}
            surgeonId={surgeonId}
            procId={procId}
            surgeonLabel="Surgeon"
            procedureLabel="Procedure"
            surgeonEmpty="— No surgeon (shared only) —"
            searchable
            disabled={busy}
            onSurgeon={setSurgeonId}
            onProcedure={setProcId}
          />
          <p className="tpl-note">Exports steps, surgeon preferences, instruments, and implants. Images are not included.</p>
        </>
      )}

      {step === 'importConfirm' && <p className="tpl-lead">Select a procedure template JSON file to review before importing.</p>}

      {step === 'importReview' && file && counts && (
        <>
          <div className="tpl-file-box" aria-label="File contents" role="group">
            <strong>File contents</strong>
            <span>
              Procedure: {file.procedure_name}
              {file.surgeon_name ? ` · Surgeon: ${file.surgeon_name}` : ''}
            </span>
            <span>{countsLine(counts)}</span>
          </div>
          <PairPicker
            procedures={procedures}
            surgeons={surgeons}
            surgeonId={surgeonId}
            procId={procId}
            surgeonLabel="Apply to Surgeon"
            procedureLabel="Apply to Procedure"
            surgeonEmpty="— Select surgeon —"
            searchable={false}
            disabled={busy}
            onSurgeon={setSurgeonId}
            onProcedure={setProcId}
          />
          <p className="tpl-warning">Warning: existing steps and instruments for the selected surgeon will be replaced.</p>
        </>
      )}

      {step === 'exportDone' && <DialogDone title="Export complete" line={doneLine} />}
      {step === 'importDone' && <DialogDone title="Import complete" line={doneLine} />}
    </TemplateDialogFrame>
  );
}
