/**
 * The Templates page: every export and import of procedures, surgeons and
 * notes, one section each, with a status banner and the last import's result.
 */
import { Printer } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useStore } from '../../store';
import { NotesExportDialog } from '../notesExport/NotesExportDialog';
import { OrChecklistDialog } from '../orChecklist/OrChecklistDialog';
import { WordExportDialog } from '../wordExport/WordExportDialog';
import { buildProcedureNamesCatalog, buildProcedureTemplate, surgeonNameMap } from './build';
import { openTemplateFilesWithProblems, saveTemplateFile } from './files';
import {
  allTemplatesFileName,
  APP_NAME,
  exportTimestamp,
  oneTemplateFileName,
  procedureNamesFileName,
  skippedVideosNote,
  type TemplateBackupFile,
  type TemplateRecord,
} from './format';
import { importTemplates, templateImportReplacements, type ImportMode, type TemplateImportReplacements, type TemplateImportResult } from './importTemplates';
import { ProcedureTemplateDialog } from './ProcedureTemplateDialog';
import { SurgeonProfilesDialog } from './SurgeonProfilesDialog';
import { OptionSelect, TemplateDialogFrame } from './TemplateDialogFrame';
import './templates.css';

type BannerKind = 'loading' | 'success' | 'error';
interface Banner {
  kind: BannerKind;
  message: string;
}

export const BANNER_CLEAR_MS: Record<BannerKind, number | null> = { success: 4500, error: 6000, loading: null };
const BANNER_MARK: Record<BannerKind, string> = { success: '✓', error: '✗', loading: '⏳' };

type OpenDialog =
  | { kind: 'profiles'; step: 'exportConfirm' | 'importConfirm' }
  | { kind: 'procTemplate'; step: 'exportSetup' | 'importConfirm' }
  | { kind: 'word' }
  | { kind: 'orChecklist' }
  | { kind: 'notes' }
  | { kind: 'confirmImport'; files: unknown[]; readProblems: string[]; replacements: TemplateImportReplacements }
  | null;

/** A list of names for a sentence: the first few, then how many more. */
function nameList(names: readonly string[], shown = 5): string {
  const head = names.slice(0, shown).map((n) => `"${n}"`).join(', ');
  return names.length > shown ? `${head} and ${names.length - shown} more` : head;
}

/** Asks before an import writes over existing procedures or surgeons' content; offers filling the empty fields only. */
function ConfirmImportDialog({ replacements, onChoose, onClose }: { replacements: TemplateImportReplacements; onChoose(mode: ImportMode): void; onClose(): void }) {
  const { procedures, surgeons } = replacements;
  return (
    <TemplateDialogFrame
      title="Replace existing content?"
      subtitle="The file holds procedures this library already has"
      error={null}
      busy={false}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn" onClick={() => onChoose('fill')}>
            Fill empty fields only
          </button>
          <button type="button" className="btn btn-primary" onClick={() => onChoose('replace')}>
            Replace
          </button>
        </>
      }
    >
      <p>
        This import would replace content in {procedures.length} existing {procedures.length === 1 ? 'procedure' : 'procedures'}: {nameList(procedures)}.
      </p>
      {surgeons.length > 0 && (
        <p>
          It would replace the preferences or steps of {nameList(surgeons)} there.
        </p>
      )}
      <p>Replace writes what the file holds; fields the file leaves empty keep their values here. Fill adds only what is empty here.</p>
    </TemplateDialogFrame>
  );
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Section({ title, badge, description, children }: { title: string; badge?: string; description: ReactNode; children?: ReactNode }) {
  return (
    <section className="tpl-section card" role="region" aria-label={title}>
      <div className="tpl-section-head">
        <h3>{title}</h3>
        {badge && <span className="tpl-badge">{badge}</span>}
      </div>
      <div className="tpl-section-text">{description}</div>
      {children}
    </section>
  );
}

export function ImportResultBox({ result, onDismiss }: { result: TemplateImportResult; onDismiss(): void }) {
  const problems = result.errors.length;
  const title = problems > 0 ? `Import finished with ${problems} ${problems === 1 ? 'problem' : 'problems'}` : 'Import complete';
  return (
    <div className={`tpl-result ${problems > 0 ? 'has-problems' : ''}`} role="region" aria-label="Import result">
      <div className="tpl-result-head">
        <strong className="tpl-result-title">{title}</strong>
        <button type="button" className="tpl-result-dismiss" title="Dismiss" aria-label="Dismiss" onClick={onDismiss}>
          ✕
        </button>
      </div>
      <dl className="tpl-result-rows">
        <div>
          <dt>New procedures added</dt>
          <dd>{result.imported}</dd>
        </div>
        <div>
          <dt>Existing procedures updated</dt>
          <dd>{result.updated}</dd>
        </div>
        {result.annotations > 0 && (
          <div>
            <dt>Annotations restored</dt>
            <dd>{result.annotations}</dd>
          </div>
        )}
      </dl>
      {problems > 0 && (
        <div className="tpl-result-errors">
          <strong>Skipped ({problems})</strong>
          <ul>
            {result.errors.map((e, i) => (
              <li key={i}>{e}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

export function TemplatesPage() {
  const procedures = useStore((s) => s.procedures);
  const subspecialties = useStore((s) => s.subspecialties);
  const surgeons = useStore((s) => s.surgeons);
  const noteSections = useStore((s) => s.noteSections);
  const notePages = useStore((s) => s.notePages);
  const selectedProcId = useStore((s) => s.selectedProcId);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const importResult = useStore((s) => s.templateImportResult);
  const setImportResult = useStore((s) => s.setTemplateImportResult);

  const [banner, setBanner] = useState<Banner | null>(null);
  const [oneSurgeonId, setOneSurgeonId] = useState('');
  const [oneProcId, setOneProcId] = useState('');
  const [dialog, setDialog] = useState<OpenDialog>(null);

  useEffect(() => {
    const ms = banner ? BANNER_CLEAR_MS[banner.kind] : null;
    if (ms === null) return;
    const timer = setTimeout(() => setBanner(null), ms);
    return () => clearTimeout(timer);
  }, [banner]);

  const busy = banner?.kind === 'loading';
  const show = (kind: BannerKind, message: string) => setBanner({ kind, message });
  const n = procedures.length;

  const backupFile = (records: TemplateRecord[], exportedAt: string, exportedSurgeon?: string): TemplateBackupFile => ({
    version: '1.0',
    app: APP_NAME,
    exported_at: exportedAt,
    ...(exportedSurgeon !== undefined ? { exported_surgeon: exportedSurgeon } : {}),
    procedures: records,
  });

  const exportAll = async () => {
    if (n === 0) return show('error', 'No procedures to export.');
    show('loading', `Building ${n} template(s)…`);
    try {
      const names = surgeonNameMap(surgeons);
      const records: TemplateRecord[] = [];
      const leftOut: string[] = [];
      for (const p of procedures) {
        // A damaged row leaves its part out of this procedure only; the export goes on and names it.
        const problems: string[] = [];
        records.push(await buildProcedureTemplate(p, subspecialties, names, null, problems));
        for (const problem of problems) leftOut.push(`"${p.name}": ${problem}`);
      }
      const exportedAt = exportTimestamp();
      const saved = await saveTemplateFile(backupFile(records, exportedAt), allTemplatesFileName(exportedAt));
      if (!saved) return setBanner(null);
      if (leftOut.length > 0) {
        return show('error', `Exported ${n} template(s), but some parts could not be read and were left out: ${leftOut.join('; ')}.${skippedVideosNote(records)}`);
      }
      show('success', `Exported ${n} template(s) successfully.${skippedVideosNote(records)}`);
    } catch (e) {
      show('error', `Export failed: ${messageOf(e)}`);
    }
  };

  const exportOne = async () => {
    if (!oneSurgeonId || !oneProcId) return show('error', 'Please select both a procedure and a surgeon before exporting.');
    const proc = procedures.find((p) => p.id === oneProcId);
    const surgeon = surgeons.find((s) => s.id === oneSurgeonId);
    if (!proc || !surgeon) return show('error', 'Procedure or surgeon not found.');
    show('loading', `Building template for ${proc.name} · ${surgeon.name}…`);
    try {
      const problems: string[] = [];
      const record = await buildProcedureTemplate(proc, subspecialties, surgeonNameMap(surgeons), surgeon.id, problems);
      const saved = await saveTemplateFile(backupFile([record], exportTimestamp(), surgeon.name), oneTemplateFileName(proc.name, surgeon.name));
      if (!saved) return setBanner(null);
      if (problems.length > 0) {
        return show('error', `Exported "${proc.name}" (${surgeon.name}), but some parts could not be read and were left out: ${problems.join('; ')}.${skippedVideosNote([record])}`);
      }
      show('success', `"${proc.name}" (${surgeon.name}) exported successfully.${skippedVideosNote([record])}`);
    } catch (e) {
      show('error', `Export failed: ${messageOf(e)}`);
    }
  };

  const exportCatalog = async () => {
    if (n === 0) return show('error', 'No procedures to export.');
    show('loading', 'Building procedure name catalog…');
    try {
      const catalog = buildProcedureNamesCatalog(subspecialties, procedures);
      const saved = await saveTemplateFile(catalog, procedureNamesFileName(catalog.exported_at));
      if (!saved) return setBanner(null);
      show('success', `Exported ${n} procedure name(s) — no clinical content included.`);
    } catch (e) {
      show('error', `Export failed: ${messageOf(e)}`);
    }
  };

  const finishImport = async (files: unknown[], readProblems: string[], mode: ImportMode) => {
    setDialog(null);
    try {
      setImportResult(null);
      show('loading', `Importing ${files.length} file(s)…`);
      const result = await importTemplates(files, { mode });
      setImportResult({ ...result, errors: [...readProblems, ...result.errors] });
      setBanner(null);
      // The restart reloads the whole library; the result lives in the store so it survives it.
      await useStore.getState().initApp();
    } catch (e) {
      show('error', `Import failed: ${messageOf(e)}`);
    }
  };

  const runImport = async () => {
    show('loading', 'Opening file picker…');
    try {
      const { files, problems } = await openTemplateFilesWithProblems();
      if (files.length === 0) {
        // A picked file that could not be used is said, not passed over in silence.
        return problems.length > 0 ? show('error', `Import failed: ${problems.join(' ')}`) : setBanner(null);
      }
      const replacements = await templateImportReplacements(files);
      if (replacements.procedures.length > 0) {
        setBanner(null);
        return setDialog({ kind: 'confirmImport', files, readProblems: problems, replacements });
      }
      await finishImport(files, problems, 'replace');
    } catch (e) {
      show('error', `Import failed: ${messageOf(e)}`);
    }
  };

  const close = () => setDialog(null);
  const action = (label: string, onClick: () => void, opts: { primary?: boolean; disabled?: boolean; icon?: ReactNode } = {}) => (
    <button type="button" className={`btn ${opts.primary ? 'btn-primary' : ''}`} onClick={onClick} disabled={busy || opts.disabled}>
      {opts.icon}
      {label}
    </button>
  );

  return (
    <div className="templates-page" data-view="Templates">
      <p className="templates-intro">
        Export procedure templates to share across devices or create backups. Templates include everything on a procedure — overview, indications,
        positioning, surgical steps, case cart, implants, pearls, post-op plan, evidence, video links, and embedded images and documents. Video files
        themselves are left out to keep the file a practical size.
      </p>
      {banner && (
        <div className={`tpl-banner ${banner.kind}`} role={banner.kind === 'error' ? 'alert' : 'status'}>
          <span className="tpl-banner-mark" aria-hidden="true">
            {BANNER_MARK[banner.kind]}
          </span>
          <span>{banner.message}</span>
        </div>
      )}

      <Section
        title="Export All Templates"
        badge={`${n} ${n === 1 ? 'procedure' : 'procedures'}`}
        description={
          <p>
            Save every procedure with all surgeons&apos; preferences and embedded files as one .slvt file, or import such a file. Import also accepts the
            procedure catalog from the website&apos;s procedure library page and brings it in as empty procedures.
          </p>
        }
      >
        <div className="tpl-actions">
          {action('↓ Export All Templates', () => void exportAll(), { primary: true })}
          {action('↑ Import Templates or Catalog', () => void runImport())}
        </div>
        {importResult && <ImportResultBox result={importResult} onDismiss={() => setImportResult(null)} />}
      </Section>

      <Section title="Export One Procedure" description={<p>Save one procedure with one surgeon&apos;s preferences, to share a single template.</p>}>
        <div className="tpl-fields tpl-fields-inline">
          <div className="tpl-field">
            <label htmlFor="tpl-one-surgeon">Surgeon</label>
            <OptionSelect id="tpl-one-surgeon" label="Surgeon" emptyLabel="— Select surgeon —" value={oneSurgeonId} options={surgeons} disabled={busy} onChange={setOneSurgeonId} />
          </div>
          <div className="tpl-field">
            <label htmlFor="tpl-one-procedure">Procedure</label>
            <OptionSelect id="tpl-one-procedure" label="Procedure" emptyLabel="— Select procedure —" value={oneProcId} options={procedures} disabled={busy} onChange={setOneProcId} />
          </div>
        </div>
        <div className="tpl-actions">{action('↓ Export This Procedure', () => void exportOne(), { primary: true, disabled: !oneSurgeonId || !oneProcId })}</div>
      </Section>

      <Section title="Surgeon Profiles" description={<p>Move surgeons between devices: names, roles, specialties and headshots as a JSON file.</p>}>
        <div className="tpl-actions">
          {action('↓ Export Surgeon Profiles', () => setDialog({ kind: 'profiles', step: 'exportConfirm' }))}
          {action('↑ Import Surgeon Profiles', () => setDialog({ kind: 'profiles', step: 'importConfirm' }))}
        </div>
      </Section>

      <Section
        title="Procedure Template (JSON)"
        description={<p>One surgeon&apos;s steps, preferences, instruments and implants for one procedure, to apply to another surgeon or procedure.</p>}
      >
        <div className="tpl-actions">
          {action('↓ Export Template JSON', () => setDialog({ kind: 'procTemplate', step: 'exportSetup' }))}
          {action('↑ Import Template JSON', () => setDialog({ kind: 'procTemplate', step: 'importConfirm' }))}
        </div>
      </Section>

      <Section title="Export as Word Document" description={<p>A procedure with a surgeon&apos;s preferences as a document to print or share.</p>}>
        <div className="tpl-actions">{action('↓ Export Word Document', () => setDialog({ kind: 'word' }))}</div>
      </Section>

      <Section
        title="Print OR Checklist"
        description={<p>Generate a single-page, high-contrast checklist — Setup, Steps, and Implants — ready to print for the sterile field.</p>}
      >
        <div className="tpl-actions">
          {action('Print OR Checklist', () => setDialog({ kind: 'orChecklist' }), { icon: <Printer size={15} aria-hidden="true" /> })}
        </div>
      </Section>

      <Section title="Export Notes" description={<p>Export your notes as a Word document (.docx). Choose entire sections or specific pages.</p>}>
        <div className="tpl-actions">
          {action('↓ Export Notes (.docx)', () => setDialog({ kind: 'notes' }), { disabled: noteSections.length === 0 })}
          {noteSections.length === 0 && <span className="tpl-hint">No note sections yet — create some in the Notes view first.</span>}
        </div>
      </Section>

      <Section
        title="Export Procedure Names (Website Catalog)"
        description={
          <p>
            Export just the procedure names, grouped by subspecialty — no steps, implants, indications, or any other clinical content. Use this as a
            standalone file when uploading the procedure catalog to the public website.
          </p>
        }
      >
        <div className="tpl-actions">{action('↓ Export Procedure Names', () => void exportCatalog())}</div>
      </Section>

      <Section
        title="About the Template Format"
        description={
          <p>
            Templates are .slvt files in JSON that hold all procedure data, surgeon preferences and embedded images and documents (as Base64). Video
            files are the one exclusion; their links travel with the template. Templates are portable to any device running Selvane.
          </p>
        }
      />

      {dialog?.kind === 'profiles' && <SurgeonProfilesDialog surgeons={surgeons} initialStep={dialog.step} onClose={close} />}
      {dialog?.kind === 'procTemplate' && (
        <ProcedureTemplateDialog
          procedures={procedures}
          surgeons={surgeons}
          selectedProcId={selectedProcId}
          activeSurgeonId={activeSurgeonId}
          initialStep={dialog.step}
          onClose={close}
        />
      )}
      {dialog?.kind === 'word' && <WordExportDialog onClose={close} />}
      {dialog?.kind === 'orChecklist' && <OrChecklistDialog onClose={close} />}
      {dialog?.kind === 'confirmImport' && (
        <ConfirmImportDialog
          replacements={dialog.replacements}
          onClose={close}
          onChoose={(mode) => void finishImport(dialog.files, dialog.readProblems, mode)}
        />
      )}
      {dialog?.kind === 'notes' && <NotesExportDialog sections={noteSections} pages={notePages} onClose={close} />}
    </div>
  );
}
