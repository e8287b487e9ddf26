/**
 * "Import from Operative Report": paste or upload a report, confirm the
 * procedure and surgeon it belongs to, edit what was extracted, and append it
 * to that surgeon's preferences. Patient identifiers are removed from the
 * uploaded text, again before extraction, and from the text kept in the
 * operative note.
 */
import { Flag, Upload } from 'lucide-react';
import { useEffect, useMemo, useRef, type ChangeEvent, type ReactNode } from 'react';
import type { Procedure, Subspecialty, Surgeon } from '../../db';
import { hasNativeBridge } from '../../platform/bridge';
import { pickFile } from '../../platform/files';
import { useStore } from '../../store';
import { ScalpelIcon } from '../../ui/ScalpelIcon';
import { UnsavedChangesPrompt } from '../../ui/UnsavedChangesPrompt';
import { isPdfFileName, readFileAsText, UNSUPPORTED_FILE, PDF_WITHOUT_TEXT } from './files';
import { formatErrorText, matchProcedureByText, matchSurgeonByName } from './match';
import { loadNlp, nlpLoaded } from './nlp';
import { isEmptyParse, parseOperativeReport, type ParsedOperativeReport } from './parse';
import { applyRedactions, findPatientIdentifiers, type Redaction } from './redact';
import { RedactionReview, type RedactionMark } from './RedactionReview';
import { detectSurgeon } from './identify';
import { normalizeReportText } from './text';
import { DOCX_DAMAGED, DOCX_TIMED_OUT, DOCX_TOO_LARGE } from '../../media/word/docxGuard';
import { LEGACY_DOC_TIMED_OUT, LEGACY_DOC_TOO_LARGE } from '../../media/word/legacyDoc';
import { closeImportDialog, useSessionState } from './dialogSession';
import { ReportSaveError, saveReportToProcedure } from './save';
import './opreport.css';

const TAG = '[ImportOperativeReport]';

type Step = 'input' | 'confirm' | 'review' | 'done';
type Mode = 'combined' | 'separate' | null;

interface DetectedProcedure {
  name: string;
  matchId: string;
}

export const REPORT_PLACEHOLDER = [
  "Paste the full operative report here, or use 'Upload file' above…",
  'Example:',
  'PATIENT POSITIONING: Patient was placed in the supine position on a standard operating table. A pneumatic tourniquet was applied to the proximal thigh inflated to 300 mmHg.',
  'DRAPING: The extremity was prepped with ChloraPrep and draped in a standard sterile fashion with an Ioban drape.',
  'PROCEDURE: A standard medial parapatellar approach was used. The tibial plateau was prepared…',
  'IMPLANTS: Stryker Triathlon PS tibial tray size 5, femoral component size D, tibial insert 10mm.',
  'POST-OP: Non-weightbearing × 2 weeks, then WBAT. Aspirin 325mg daily × 6 weeks.',
].join('\n\n');

export const UPLOAD_EXTENSIONS = ['txt', 'pdf', 'doc', 'docx', 'rtf'];
export const UPLOAD_ACCEPT = UPLOAD_EXTENSIONS.map((e) => `.${e}`).join(',');
export const PDF_NOTICE = 'PDF text extraction may be incomplete — if results look wrong, paste the text directly.';
export const READ_FAILED_NOTICE = 'Could not read this file. Please paste the operative report text directly.';
export const EMPTY_TEXT_ERROR = 'Please paste or upload an operative report first.';
export const NOTHING_FOUND_ERROR = 'Could not extract structured data from this text. Try pasting a longer or more detailed operative report.';

const STEP_TABS: readonly [Step, string][] = [
  ['input', 'Upload'],
  ['confirm', 'Confirm'],
  ['review', 'Edit & Review'],
];

const copyOf = (r: ParsedOperativeReport): ParsedOperativeReport => structuredClone(r);
/** Refusals that say what is wrong with the file better than the general notice. */
const FILE_REFUSALS = new Set([UNSUPPORTED_FILE, PDF_WITHOUT_TEXT, DOCX_TOO_LARGE, DOCX_DAMAGED, DOCX_TIMED_OUT, LEGACY_DOC_TOO_LARGE, LEGACY_DOC_TIMED_OUT]);
/** The operating surgeon as the unredacted report names them: used to match or add a surgeon, never saved with the report. */
const surgeonOf = (raw: string) => detectSurgeon(normalizeReportText(raw));
const count = (n: number) => n.toLocaleString('en-US');

function patientLine(r: ParsedOperativeReport | null): string {
  const d = r?.demographics;
  if (!d) return '';
  return [d.age ? `${d.age} y/o` : '', d.gender ?? '', d.comorbidities ? `Hx: ${d.comorbidities}` : ''].filter(Boolean).join(' · ');
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="opr-field">
      <span className="opr-field-label">{label}</span>
      {children}
    </label>
  );
}

function Group({ title, children, hint }: { title: string; children: ReactNode; hint?: string }) {
  return (
    <section className="opr-group" aria-label={title}>
      <h3 className="opr-group-title">{title}</h3>
      {hint && <p className="opr-hint">{hint}</p>}
      {children}
    </section>
  );
}

function ProcedureOptions({ subspecialties, procedures }: { subspecialties: Subspecialty[]; procedures: Procedure[] }) {
  const grouped = subspecialties.map((s) => ({ s, list: procedures.filter((p) => p.subspecialty_id === s.id) })).filter((g) => g.list.length > 0);
  return (
    <>
      {grouped.map(({ s, list }) => (
        <optgroup key={s.id} label={s.name}>
          {list.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </optgroup>
      ))}
    </>
  );
}

export function ImportOperativeReport({ onClose: close }: { onClose: () => void }) {
  // Closing ends the dialog's kept state, however the dialog was opened.
  const onClose = () => {
    closeImportDialog();
    close();
  };
  const procedures = useStore((s) => s.procedures);
  const subspecialties = useStore((s) => s.subspecialties);
  const surgeons = useStore((s) => s.surgeons);

  const [step, setStep] = useSessionState<Step>('step', 'input');
  const [text, setText] = useSessionState('text', '');
  const [extracting, setExtracting] = useSessionState('extracting', false);
  const [saving, setSaving] = useSessionState('saving', false);
  const [error, setError] = useSessionState('error', '');
  const [notice, setNotice] = useSessionState('notice', '');
  const [parsed, setParsed] = useSessionState<ParsedOperativeReport | null>('parsed', null);
  const [review, setReview] = useSessionState<ParsedOperativeReport | null>('review', null);
  const [surgeonId, setSurgeonId] = useSessionState('surgeonId', '');
  const [procId, setProcId] = useSessionState('procId', '');
  const [mode, setMode] = useSessionState<Mode>('mode', null);
  const [detected, setDetected] = useSessionState<DetectedProcedure[]>('detected', []);
  const [current, setCurrent] = useSessionState('current', 0);
  const [savedCount, setSavedCount] = useSessionState('savedCount', 0);
  const [prompt, setPrompt] = useSessionState('prompt', false);
  const [addingSurgeon, setAddingSurgeon] = useSessionState('addingSurgeon', false);
  const [newPostopKey, setNewPostopKey] = useSessionState('newPostopKey', '');
  // An upload's text as read, beside the redacted text the box shows: the review marks what was removed from it.
  // What was removed is kept when the name tagger read it, so an unchanged upload is not read a second time.
  const [uploaded, setUploaded] = useSessionState<{ raw: string; redacted: string; spans: Redaction[] | null } | null>('uploaded', null);
  const [source, setSource] = useSessionState('source', '');
  const [marks, setMarks] = useSessionState<RedactionMark[]>('marks', []);
  const fileInput = useRef<HTMLInputElement>(null);

  const surgeon = surgeons.find((s) => s.id === surgeonId) ?? null;
  const procedure = procedures.find((p) => p.id === procId) ?? null;
  const several = detected.length > 1;
  const separate = mode === 'separate' && several;
  const lastProcedure = !separate || current >= detected.length - 1;
  const reviewedReport = useMemo(() => applyRedactions(source, marks.filter((m) => m.on)), [source, marks]);

  const requestClose = () => {
    if ((text.length > 0 || step !== 'input') && step !== 'done') setPrompt(true);
    else onClose();
  };

  // The name tagger loads while the report is pasted or chosen, not when it is read; a failed load is tried again then.
  useEffect(() => {
    loadNlp().catch(() => undefined);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || saving) return;
      e.preventDefault();
      if (prompt) setPrompt(false);
      else requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  // ---- input

  /** Reads an uploaded report into the box, de-identified; a file that cannot be read leaves a notice. */
  const readUpload = async (name: string, file: Blob | null) => {
    setNotice('');
    try {
      if (!file) throw new Error('the file could not be read');
      if (isPdfFileName(name)) setNotice(PDF_NOTICE);
      const content = await readFileAsText(file, name);
      const tagged = nlpLoaded();
      const spans = await findPatientIdentifiers(content);
      const redacted = applyRedactions(content, spans);
      setUploaded({ raw: content, redacted, spans: tagged ? spans : null });
      setText(redacted);
    } catch (err) {
      const message = err instanceof Error ? err.message : '';
      console.warn(TAG, 'reading the file failed:', formatErrorText(err));
      setNotice(FILE_REFUSALS.has(message) ? message : READ_FAILED_NOTICE);
    }
  };

  const onFile = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (file) void readUpload(file.name, file);
  };

  // Inside the shell the native chooser is asked (its file is read in place, not copied); a browser uses the file input.
  const startUpload = async () => {
    if (!hasNativeBridge()) {
      fileInput.current?.click();
      return;
    }
    try {
      const picked = await pickFile({ extensions: UPLOAD_EXTENSIONS, filterName: 'Operative reports', stage: false, withBytes: true });
      if (picked) await readUpload(picked.fileName, picked.bytes ? new Blob([new Uint8Array(picked.bytes)]) : null);
    } catch (err) {
      console.warn(TAG, 'choosing the file failed:', formatErrorText(err));
      setNotice(READ_FAILED_NOTICE);
    }
  };

  const extract = async () => {
    if (!text.trim()) {
      setError(EMPTY_TEXT_ERROR);
      return;
    }
    setExtracting(true);
    setError('');
    // Lets "Extracting…" show before the reader runs on a long report.
    await new Promise((resolve) => setTimeout(resolve, 0));
    try {
      // An unchanged upload is reviewed against the file's own text, so each removal can be seen and undone.
      const unchanged = uploaded && uploaded.redacted === text ? uploaded : null;
      const raw = unchanged ? unchanged.raw : text;
      const spans: Redaction[] = unchanged?.spans ?? (await findPatientIdentifiers(raw));
      const clean = applyRedactions(raw, spans);
      if (clean !== text) setText(clean);
      setSource(raw);
      setMarks(spans.map((span) => ({ ...span, on: true })));
      const result = parseOperativeReport(clean);
      result.detectedSurgeon = surgeonOf(raw);
      if (isEmptyParse(result)) {
        setError(NOTHING_FOUND_ERROR);
        return;
      }
      const s = useStore.getState();
      const diagnosis = result.diagnoses.primary || result.indications || '';
      const found = result.detectedProcedures.map((name) => ({ name, matchId: matchProcedureByText(s.procedures, diagnosis, name)?.id ?? '' }));
      setParsed(result);
      setDetected(found);
      setMode(found.length <= 1 ? 'combined' : null);
      setCurrent(0);
      setSavedCount(0);
      const matchedSurgeon = matchSurgeonByName(s.surgeons, result.detectedSurgeon);
      setSurgeonId(matchedSurgeon?.id ?? (result.detectedSurgeon ? '' : (s.activeSurgeonId ?? '')));
      setProcId(found[0]?.matchId || matchProcedureByText(s.procedures, diagnosis)?.id || s.selectedProcId || '');
      setStep('confirm');
    } catch (err) {
      console.error(TAG, 'parse failed', err);
      setError(`Parse error: ${formatErrorText(err)}`);
    } finally {
      setExtracting(false);
    }
  };

  // ---- confirm

  const addDetectedSurgeon = async () => {
    if (!parsed?.detectedSurgeon) return;
    setAddingSurgeon(true);
    setError('');
    try {
      setSurgeonId(await useStore.getState().addSurgeon({ name: parsed.detectedSurgeon }));
    } catch (err) {
      setError(formatErrorText(err));
    } finally {
      setAddingSurgeon(false);
    }
  };

  const toReview = () => {
    if (!parsed) return;
    setReview(copyOf(parsed));
    setError('');
    setStep('review');
  };

  // ---- review

  const patch = (fields: Partial<ParsedOperativeReport>) => setReview((r) => (r ? { ...r, ...fields } : r));

  const save = async () => {
    if (!review || !surgeon || !procedure) return;
    setSaving(true);
    setError('');
    const s = useStore.getState();
    try {
      await saveReportToProcedure({ procedureId: procedure.id, surgeonId: surgeon.id, userId: s.authUser?.id || null }, review, { reviewed: reviewedReport });
      try {
        const now = useStore.getState();
        // Silent: a visible load would replace the app frame, and this dialog with it, by the loading screen.
        if (now.selectedProcId === procedure.id && now.activeSurgeonId === surgeon.id) await now.loadProcedureData(procedure.id, surgeon.id, { silent: true });
      } catch (err) {
        throw new ReportSaveError('refreshing the procedure', err);
      }
      setSavedCount((n) => n + 1);
      if (!lastProcedure && parsed) {
        const next = current + 1;
        setCurrent(next);
        setProcId(detected[next]?.matchId ?? '');
        setReview(copyOf(parsed));
        setStep('confirm');
      } else {
        setStep('done');
      }
    } catch (err) {
      const phase = err instanceof ReportSaveError ? err.phase : 'saving';
      const cause = err instanceof ReportSaveError ? err.cause : err;
      console.error(TAG, 'save failed while', phase, cause);
      setError(`Save failed while ${phase}: ${formatErrorText(cause)}`);
    } finally {
      setSaving(false);
    }
  };

  const subtitle =
    step === 'input'
      ? 'Paste or upload a report — positioning, steps, implants & post-op are extracted automatically'
      : step === 'confirm'
        ? separate
          ? `Procedure ${current + 1} of ${detected.length}: confirm surgeon & procedure`
          : 'Confirm the procedure and surgeon before reviewing extracted data'
        : step === 'review'
          ? 'Edit any extracted field before saving — changes here are what gets saved'
          : '';

  return (
    <div className="opr-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !saving && requestClose()}>
      <div role="dialog" aria-modal="true" aria-label="Import from Operative Report" className="opr-dialog">
        <header className="opr-head">
          <div className="opr-head-text">
            <h2>
              <ScalpelIcon size={18} className="opr-head-icon" /> Import from Operative Report
            </h2>
            {subtitle && <p>{subtitle}</p>}
          </div>
          <button type="button" className="opr-close" aria-label="Exit import" title="Close" onClick={requestClose} disabled={saving}>
            ✕
          </button>
        </header>
        <ol className="opr-tabs" aria-label="Import steps">
          {STEP_TABS.map(([id, label], i) => (
            <li key={id} className={`opr-tab${step === id ? ' current' : ''}`} aria-current={step === id ? 'step' : undefined}>
              {i + 1}. {label}
            </li>
          ))}
        </ol>

        <div className="opr-body">
          {step === 'input' && (
            <>
              <div className="opr-input-bar">
                <span className="opr-field-label" aria-hidden="true">
                  Operative Report Text
                </span>
                <button type="button" className="link-button opr-upload" onClick={() => void startUpload()}>
                  <Upload size={14} aria-hidden="true" /> Upload file (.txt, .pdf, .doc)
                </button>
                <input ref={fileInput} type="file" accept={UPLOAD_ACCEPT} hidden onChange={onFile} data-testid="opreport-file-input" />
              </div>
              <textarea
                className="opr-report"
                rows={16}
                spellCheck
                aria-label="Operative Report Text"
                placeholder={REPORT_PLACEHOLDER}
                value={text}
                onChange={(e) => setText(e.target.value)}
              />
              <div className="opr-input-meta">
                <span>Extracts: positioning · anesthesia · tourniquet · draping · steps · implants · post-op · sutures</span>
                <span>{count(text.length)} chars</span>
              </div>
              {notice && (
                <p className="opr-notice" role="status">
                  {notice}
                </p>
              )}
            </>
          )}

          {step === 'confirm' && parsed && (
            <div className="opr-confirm">
              {patientLine(parsed) && (
                <p className="opr-patient">
                  <strong>Patient:</strong> {patientLine(parsed)}
                </p>
              )}
              {several && !mode && (
                <div className="opr-modes">
                  <p>Multiple procedures detected in this report:</p>
                  <ul>
                    {detected.map((d) => (
                      <li key={d.name}>{d.name}</li>
                    ))}
                  </ul>
                  <p>How would you like to import?</p>
                  <div className="opr-mode-buttons">
                    <button
                      type="button"
                      className="opr-mode"
                      onClick={() => {
                        setMode('separate');
                        setProcId(detected[0]?.matchId ?? '');
                      }}
                    >
                      <strong>Separate templates</strong>
                      <span>Walk through each procedure individually</span>
                    </button>
                    <button type="button" className="opr-mode" onClick={() => setMode('combined')}>
                      <strong>Combined template</strong>
                      <span>All steps under one procedure</span>
                    </button>
                  </div>
                </div>
              )}
              {separate && (
                <p className="opr-progress">
                  Procedure {current + 1} of {detected.length}
                  {savedCount > 0 && <span className="opr-saved"> · {savedCount} saved ✓</span>}
                </p>
              )}
              <section className="opr-card" aria-label="Procedure">
                <h3>
                  <ScalpelIcon size={15} /> Procedure
                </h3>
                {mode ? (
                  <>
                    {detected.length > 0 && (
                      <p className="opr-detected">
                        Detected from report: <strong>{detected[separate ? current : 0]?.name}</strong>
                      </p>
                    )}
                    {procedure ? (
                      <p className="opr-ok">✓ Matched to: {procedure.name}</p>
                    ) : (
                      <p className="opr-warn">⚠ No exact match found — please select below</p>
                    )}
                    <Field label="Select procedure">
                      <select value={procId} onChange={(e) => setProcId(e.target.value)}>
                        <option value="">— Select procedure —</option>
                        <ProcedureOptions subspecialties={subspecialties} procedures={procedures} />
                      </select>
                    </Field>
                  </>
                ) : (
                  <p className="opr-muted">Select how to import above first.</p>
                )}
              </section>
              <section className="opr-card" aria-label="Surgeon">
                <h3>Surgeon</h3>
                {parsed.detectedSurgeon ? (
                  <>
                    <p className="opr-detected">
                      Detected from report: <strong>{parsed.detectedSurgeon}</strong>
                    </p>
                    {surgeon ? (
                      <p className="opr-ok">✓ Matched to: {surgeon.name}</p>
                    ) : (
                      <>
                        <p className="opr-warn">⚠ This surgeon isn&apos;t on file yet — add them, or select an existing surgeon below.</p>
                        <button type="button" className="btn btn-sm" disabled={addingSurgeon} onClick={() => void addDetectedSurgeon()}>
                          {addingSurgeon ? 'Adding…' : `+ Add ${parsed.detectedSurgeon} as a new surgeon`}
                        </button>
                      </>
                    )}
                  </>
                ) : (
                  <p className="opr-muted">No surgeon name detected — please select below.</p>
                )}
                <Field label="Select surgeon">
                  <select value={surgeonId} onChange={(e) => setSurgeonId(e.target.value)}>
                    <option value="">— Select surgeon —</option>
                    {surgeons.map((s: Surgeon) => (
                      <option key={s.id} value={s.id}>
                        {s.name}
                      </option>
                    ))}
                  </select>
                </Field>
              </section>
            </div>
          )}

          {step === 'review' && review && (
            <ReviewStep
              review={review}
              patch={patch}
              surgeonName={surgeon?.name ?? ''}
              procedureName={procedure?.name ?? ''}
              reportLength={reviewedReport.length}
              newPostopKey={newPostopKey}
              setNewPostopKey={setNewPostopKey}
            />
          )}
          {step === 'review' && review && (
            <RedactionReview source={source} marks={marks} onChange={setMarks} />
          )}

          {step === 'done' && (
            <div className="opr-done">
              <h3>Import Complete</h3>
              {savedCount > 1 ? (
                <>
                  <p>{savedCount} procedures imported successfully.</p>
                  <p className="opr-muted">Navigate to each to review the data.</p>
                </>
              ) : (
                <>
                  <p>
                    Saved for {surgeon?.name ?? ''} — {procedure?.name ?? ''}.
                  </p>
                  <p className="opr-muted">Navigate to the procedure to review positioning, steps, and implants.</p>
                </>
              )}
            </div>
          )}

          {error && (
            <p className="opr-error" role="alert">
              {error}
            </p>
          )}
        </div>

        <footer className="opr-foot">
          {step === 'input' && (
            <>
              <button type="button" className="btn" onClick={requestClose}>
                Cancel
              </button>
              <button type="button" className="btn btn-primary" disabled={!text.trim() || extracting} onClick={() => void extract()}>
                {extracting ? 'Extracting…' : 'Extract Data'}
              </button>
            </>
          )}
          {step === 'confirm' && (
            <>
              <button
                type="button"
                className="btn"
                onClick={() => {
                  setStep('input');
                  setError('');
                }}
              >
                ← Back
              </button>
              <span className="opr-foot-gap" />
              <button type="button" className="btn" onClick={requestClose}>
                Cancel
              </button>
              <button type="button" className="btn btn-primary" disabled={!surgeon || !procedure || !mode} onClick={toReview}>
                Edit &amp; Review Extracted Data →
              </button>
            </>
          )}
          {step === 'review' && (
            <>
              <button
                type="button"
                className="btn"
                disabled={saving}
                onClick={() => {
                  setStep('confirm');
                  setError('');
                }}
              >
                ← Back
              </button>
              <span className="opr-foot-gap" />
              <button type="button" className="btn" onClick={requestClose} disabled={saving}>
                Cancel
              </button>
              <button type="button" className="btn btn-primary" disabled={!surgeon || !procedure || saving} onClick={() => void save()}>
                {saving
                  ? 'Saving…'
                  : !lastProcedure
                    ? `Save & Continue to Next Procedure (${current + 1}/${detected.length})`
                    : 'Confirm & Save to Procedure'}
              </button>
            </>
          )}
          {step === 'done' && (
            <button type="button" className="btn btn-primary" onClick={onClose}>
              Close
            </button>
          )}
        </footer>

        {prompt && (
          <UnsavedChangesPrompt
            onStay={() => setPrompt(false)}
            onLeave={() => {
              setPrompt(false);
              onClose();
            }}
          />
        )}
      </div>
    </div>
  );
}

interface ReviewStepProps {
  review: ParsedOperativeReport;
  patch: (fields: Partial<ParsedOperativeReport>) => void;
  surgeonName: string;
  procedureName: string;
  reportLength: number;
  newPostopKey: string;
  setNewPostopKey: (key: string) => void;
}

function ReviewStep({ review, patch, surgeonName, procedureName, reportLength, newPostopKey, setNewPostopKey }: ReviewStepProps) {
  const setStep = (i: number, fields: Partial<ParsedOperativeReport['steps'][number]>) =>
    patch({ steps: review.steps.map((s, j) => (j === i ? { ...s, ...fields } : s)) });
  const setImplant = (i: number, fields: Partial<ParsedOperativeReport['implants'][number]>) =>
    patch({ implants: review.implants.map((m, j) => (j === i ? { ...m, ...fields } : m)) });
  const postopKeys = Object.keys(review.postop);
  const addPostopKey = () => {
    const key = newPostopKey.trim();
    if (!key || key in review.postop) return;
    patch({ postop: { ...review.postop, [key]: '' } });
    setNewPostopKey('');
  };

  return (
    <div className="opr-review">
      <p className="opr-banner">
        Editing data for <strong>{surgeonName}</strong> — <strong>{procedureName}</strong>. All fields are editable. Only what you keep here will be saved.
      </p>
      {review.structureScore === 0 && (
        <p className="opr-warn opr-banner-warn">
          ⚠ This report has no recognisable section headers. The parser has done its best with a raw narrative — please review every field carefully.
        </p>
      )}

      <Group title="Positioning & Setup">
        <Field label="Position">
          <input type="text" value={review.selected_position} onChange={(e) => patch({ selected_position: e.target.value })} />
        </Field>
        <div className="opr-tourniquet">
          <label className="opr-check">
            <input type="checkbox" checked={review.tourniquet} onChange={(e) => patch({ tourniquet: e.target.checked })} />
            <span>Tourniquet</span>
            <span className={`opr-pill${review.tourniquet ? ' on' : ''}`}>{review.tourniquet ? 'On' : 'Off'}</span>
          </label>
          {review.tourniquet && (
            <input
              type="text"
              aria-label="Sterile / pressure details"
              placeholder="Sterile / pressure details"
              value={review.tourniquet_sterile ?? ''}
              onChange={(e) => patch({ tourniquet_sterile: e.target.value })}
            />
          )}
        </div>
        <Field label="Setup / Anesthesia">
          <textarea rows={3} value={review.setup} onChange={(e) => patch({ setup: e.target.value })} />
        </Field>
        <Field label="Draping">
          <textarea rows={3} value={review.draping} onChange={(e) => patch({ draping: e.target.value })} />
        </Field>
      </Group>

      <Group title="Indications">
        <Field label="Diagnosis / Indication">
          <textarea rows={3} value={review.indications} onChange={(e) => patch({ indications: e.target.value })} />
        </Field>
      </Group>

      <Group title="Suture Preference">
        <Field label="Closure">
          <textarea rows={2} value={review.suture_preference} onChange={(e) => patch({ suture_preference: e.target.value })} />
        </Field>
      </Group>

      {review.steps.length > 0 && (
        <Group title={`Procedure Steps (${review.steps.length})`} hint="Edit step text, mark critical with the flag icon, or remove steps before saving.">
          <ol className="opr-steps">
            {review.steps.map((s, i) => (
              <li key={i} className={`opr-step${s.is_critical ? ' critical' : ''}`}>
                <span className="opr-step-number">{i + 1}</span>
                <textarea rows={2} aria-label={`Step ${i + 1}`} value={s.step_text} onChange={(e) => setStep(i, { step_text: e.target.value })} />
                <button
                  type="button"
                  className={`opr-icon-button flag${s.is_critical ? ' on' : ''}`}
                  aria-label="Mark critical"
                  title="Mark critical"
                  aria-pressed={s.is_critical === 1}
                  onClick={() => setStep(i, { is_critical: s.is_critical ? 0 : 1 })}
                >
                  <Flag size={14} aria-hidden="true" />
                </button>
                <button
                  type="button"
                  className="opr-icon-button"
                  aria-label="Remove step"
                  title="Remove step"
                  onClick={() => patch({ steps: review.steps.filter((_, j) => j !== i) })}
                >
                  ✕
                </button>
              </li>
            ))}
          </ol>
          <button
            type="button"
            className="link-button"
            onClick={() => patch({ steps: [...review.steps, { step_number: review.steps.length + 1, step_text: '', is_critical: 0 }] })}
          >
            + Add step
          </button>
        </Group>
      )}

      {review.implants.length > 0 && (
        <Group title={`Implants (${review.implants.length})`}>
          <ul className="opr-implants">
            {review.implants.map((m, i) => (
              <li key={i} className="opr-implant">
                <div className="opr-implant-row">
                  <input
                    type="text"
                    className="opr-implant-name"
                    aria-label="Implant name"
                    placeholder="Implant name"
                    value={m.implant_name}
                    onChange={(e) => setImplant(i, { implant_name: e.target.value })}
                  />
                  <button
                    type="button"
                    className="opr-icon-button"
                    aria-label="Remove implant"
                    title="Remove implant"
                    onClick={() => patch({ implants: review.implants.filter((_, j) => j !== i) })}
                  >
                    ✕
                  </button>
                </div>
                <div className="opr-implant-row">
                  <input type="text" aria-label="Size" placeholder="Size" value={m.size} onChange={(e) => setImplant(i, { size: e.target.value })} />
                  <input
                    type="number"
                    className="opr-qty"
                    aria-label="Qty"
                    placeholder="Qty"
                    min={1}
                    value={m.quantity}
                    onChange={(e) => {
                      const n = Math.floor(Number(e.target.value));
                      setImplant(i, { quantity: Number.isFinite(n) && n >= 1 ? n : 1 });
                    }}
                  />
                  <input type="text" aria-label="Notes" placeholder="Notes" value={m.notes} onChange={(e) => setImplant(i, { notes: e.target.value })} />
                </div>
              </li>
            ))}
          </ul>
          <button
            type="button"
            className="link-button"
            onClick={() => patch({ implants: [...review.implants, { implant_name: '', size: '', quantity: 1, notes: '' }] })}
          >
            + Add implant
          </button>
        </Group>
      )}

      {postopKeys.length > 0 && (
        <Group title="Post-Op Protocol">
          {postopKeys.map((key) => (
            <div key={key} className="opr-postop-row">
              <Field label={key}>
                <textarea rows={2} value={review.postop[key]} onChange={(e) => patch({ postop: { ...review.postop, [key]: e.target.value } })} />
              </Field>
              <button
                type="button"
                className="opr-icon-button"
                aria-label={`Remove ${key}`}
                title={`Remove ${key}`}
                onClick={() => {
                  const { [key]: _gone, ...rest } = review.postop;
                  patch({ postop: rest });
                }}
              >
                ✕
              </button>
            </div>
          ))}
          <div className="opr-postop-add">
            <input
              type="text"
              aria-label="New field name"
              placeholder="New field name (e.g. DVT Prophylaxis)"
              value={newPostopKey}
              onChange={(e) => setNewPostopKey(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  addPostopKey();
                }
              }}
            />
            <button type="button" className="btn btn-sm" onClick={addPostopKey}>
              + Add
            </button>
          </div>
        </Group>
      )}

      <Group title="General Notes">
        <Field label="Notes">
          <textarea rows={3} value={review.general_notes} onChange={(e) => patch({ general_notes: e.target.value })} />
        </Field>
      </Group>

      <p className="opr-note">
        A de-identified version of this report ({count(reportLength)} chars) will be appended to the <strong>Operative Note</strong> field. Patient name,
        DOB, MRN, and all identifying information have been automatically removed.
      </p>
    </div>
  );
}
