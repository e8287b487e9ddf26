/**
 * "Borrow from Template": copies chosen sections of another surgeon's
 * preferences for any procedure into the operating surgeon's preferences for
 * the open procedure. Three steps: source, sections, summary.
 */
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { SearchableSelect } from '../../ui/SearchableSelect';
import { narrowedNote, procedureFitsSurgeon, procedureOptions, proceduresForSurgeon, surgeonOptions } from '../../ui/surgeonProcedures';
import { useStore } from '../../store';
import { applyBorrow, BORROW_TAG, newBorrowProgress, readBorrowSource, type BorrowProgress } from './borrow';
import { BORROW_SECTIONS, cutPreview, type BorrowSectionKey, type BorrowSource } from './sections';
import './borrow.css';

type Step = 'select' | 'sections' | 'done';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Dots({ text }: { text: string }) {
  return (
    <div className="borrow-busy" role="status">
      <span className="borrow-dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
      <span>{text}</span>
    </div>
  );
}

export function BorrowTemplateWizard({ onClose }: { onClose: () => void }) {
  const surgeons = useStore((s) => s.surgeons);
  const procedures = useStore((s) => s.procedures);
  const subspecialties = useStore((s) => s.subspecialties);
  const operatingId = useStore((s) => s.activeSurgeonId);
  const openProcId = useStore((s) => s.selectedProcId);

  const [step, setStep] = useState<Step>('select');
  const [surgeonId, setSurgeonId] = useState('');
  const [procId, setProcId] = useState('');
  const [loading, setLoading] = useState(false);
  const [source, setSource] = useState<BorrowSource | null>(null);
  const [selected, setSelected] = useState<Set<BorrowSectionKey>>(new Set());
  const [applying, setApplying] = useState(false);
  const [imported, setImported] = useState<string[]>([]);
  const [leftOut, setLeftOut] = useState<string[]>([]);
  // What the attempts on the source read last have applied: pressing again after a failure adds nothing twice.
  const progress = useRef<BorrowProgress>(newBorrowProgress());
  // Each read of the source gets a number: a read answered after "← Back" is dropped.
  const readNo = useRef(0);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && !applying && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [applying, onClose]);

  const operating = surgeons.find((s) => s.id === operatingId) ?? null;
  const openProc = procedures.find((p) => p.id === openProcId) ?? null;
  const others = useMemo(() => surgeons.filter((s) => s.id !== operatingId), [surgeons, operatingId]);
  const sourceSurgeon = surgeons.find((s) => s.id === surgeonId) ?? null;
  const offered = useMemo(() => proceduresForSurgeon(procedures, sourceSurgeon), [procedures, sourceSurgeon]);
  const sourceProc = procedures.find((p) => p.id === procId) ?? null;
  const sourceName = `${sourceSurgeon?.name ?? '—'} · ${sourceProc?.name ?? '—'}`;
  const targetName = `${operating?.name ?? '—'} · ${openProc?.name ?? '—'}`;

  const chooseSurgeon = (id: string) => {
    setSurgeonId(id);
    if (!procedureFitsSurgeon(sourceProc, surgeons.find((s) => s.id === id))) setProcId('');
  };

  const continueToSections = async () => {
    if (!surgeonId || !procId) return;
    const no = ++readNo.current;
    setLoading(true);
    setSource(null);
    setSelected(new Set());
    progress.current = newBorrowProgress();
    setStep('sections');
    try {
      const read = await readBorrowSource(procId, surgeonId);
      if (no !== readNo.current) return;
      setSource(read);
      setSelected(new Set(BORROW_SECTIONS.filter((s) => s.hasData(read)).map((s) => s.key)));
      setLoading(false);
    } catch (e) {
      // The loading line stays; "← Back" and "Cancel" still answer.
      console.error(BORROW_TAG, 'reading the template failed:', messageOf(e));
    }
  };

  const back = () => {
    readNo.current++;
    setLoading(false);
    setSource(null);
    setSelected(new Set());
    setStep('select');
  };

  const toggle = (key: BorrowSectionKey) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const importSelected = async () => {
    const s = useStore.getState();
    if (!source || selected.size === 0 || !s.selectedProcId || !s.activeSurgeonId) return;
    setApplying(true);
    try {
      const names = await applyBorrow(
        source,
        selected,
        { procId: s.selectedProcId, surgeonId: s.activeSurgeonId, userId: s.authUser?.id || null },
        {
          saveOverrideField: (f, v) => useStore.getState().saveOverrideField(f, v),
          addStep: (t) => useStore.getState().addStep(t),
          addInstrument: (n) => useStore.getState().addInstrument(n),
          addImplant: (i) => useStore.getState().addImplant(i),
          updateMediaMeta: (id, f) => useStore.getState().updateMediaMeta(id, f),
        },
        progress.current,
      );
      setLeftOut([...progress.current.leftOut]);
      if (selected.has('photos')) await useStore.getState().loadMedia(s.selectedProcId);
      setImported(names);
      setStep('done');
    } catch (e) {
      console.error(BORROW_TAG, 'copying the template failed:', messageOf(e));
    } finally {
      setApplying(false);
    }
  };

  let body;
  let buttons = null;
  if (applying) {
    body = <Dots text="Applying preferences…" />;
  } else if (step === 'select') {
    body = (
      <>
        <p className="borrow-text">Choose the surgeon and procedure to borrow from.</p>
        <div className="borrow-field">
          <span className="borrow-label">
            Surgeon
            {others.length === 0 ? <span className="borrow-warning">— no other surgeons</span> : null}
          </span>
          <SearchableSelect
            ariaLabel="Surgeon"
            options={surgeonOptions(others, subspecialties)}
            value={surgeonId}
            onChange={chooseSurgeon}
            placeholder="— Select a surgeon —"
          />
        </div>
        <div className="borrow-field">
          <span className="borrow-label">
            Procedure
            {sourceSurgeon ? <span className="borrow-note">{narrowedNote(offered.length, procedures.length)}</span> : null}
          </span>
          <SearchableSelect
            ariaLabel="Procedure"
            options={procedureOptions(offered)}
            value={procId}
            onChange={setProcId}
            disabled={!sourceSurgeon}
            placeholder={sourceSurgeon ? '— Select a procedure —' : '— Select a surgeon first —'}
          />
        </div>
      </>
    );
    buttons = (
      <>
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" disabled={!surgeonId || !procId} onClick={() => void continueToSections()}>
          Continue →
        </button>
      </>
    );
  } else if (step === 'sections') {
    body =
      loading || !source ? (
        <Dots text={`Loading ${sourceName}…`} />
      ) : (
        <>
          <p className="borrow-source">
            <span className="borrow-source-tag">Source</span> {sourceName}
          </p>
          <p className="borrow-text">Select which sections to copy into {targetName}:</p>
          <div className="borrow-cards">
            {BORROW_SECTIONS.map((sec) => {
              const has = sec.hasData(source);
              const on = has && selected.has(sec.key);
              return (
                <div
                  key={sec.key}
                  role="checkbox"
                  aria-label={sec.label}
                  aria-checked={on}
                  aria-disabled={!has || undefined}
                  tabIndex={has ? 0 : -1}
                  className={`borrow-card${on ? ' on' : ''}${has ? '' : ' empty'}`}
                  onClick={() => has && toggle(sec.key)}
                  onKeyDown={(e) => {
                    if (has && (e.key === ' ' || e.key === 'Enter')) {
                      e.preventDefault();
                      toggle(sec.key);
                    }
                  }}
                >
                  <span className="borrow-check" aria-hidden="true">
                    {on ? '✓' : ''}
                  </span>
                  <span className="borrow-card-text">
                    <span className="borrow-card-label">{sec.label}</span>
                    {has ? <span className="borrow-preview">{cutPreview(sec.preview(source))}</span> : <em className="borrow-preview">No data for this section</em>}
                  </span>
                </div>
              );
            })}
          </div>
        </>
      );
    buttons = (
      <>
        <button type="button" className="btn" onClick={back}>
          ← Back
        </button>
        <span className="borrow-spacer" />
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
        {loading || !source ? null : (
          <button type="button" className="btn btn-primary" disabled={selected.size === 0} onClick={() => void importSelected()}>
            Import Selected →
          </button>
        )}
      </>
    );
  } else {
    body = (
      <div className="borrow-done">
        <span className="borrow-done-mark" aria-hidden="true">
          ✓
        </span>
        <strong>Preferences Copied!</strong>
        <span>From {sourceName}</span>
        <span>{imported.length > 0 ? `Imported: ${imported.join(' · ')}` : 'No sections were selected.'}</span>
        {leftOut.map((line) => (
          <span key={line} className="borrow-left-out">
            {line}
          </span>
        ))}
      </div>
    );
    buttons = (
      <button type="button" className="btn btn-primary" onClick={onClose}>
        Done
      </button>
    );
  }

  // Over the whole page, not inside the top bar that opens it.
  return createPortal(
    <div className="borrow-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !applying && onClose()}>
      <div role="dialog" aria-modal="true" aria-label="Borrow from Template" className="borrow-dialog">
        <header className="borrow-head">
          <div>
            <h2>Borrow from Template</h2>
            <p className="borrow-into">Into: {targetName}</p>
            <ol className="borrow-crumbs" aria-label="Steps">
              <li className={step === 'select' ? 'current' : ''} aria-current={step === 'select' ? 'step' : undefined}>
                <span>1</span> Source
              </li>
              <li aria-hidden="true">›</li>
              <li className={step !== 'select' ? 'current' : ''} aria-current={step !== 'select' ? 'step' : undefined}>
                <span>2</span> Sections
              </li>
            </ol>
          </div>
          <button type="button" className="borrow-close" aria-label="Close" title="Close" onClick={onClose} disabled={applying}>
            ✕
          </button>
        </header>
        <div className={`borrow-body${step === 'select' && !applying ? ' fields' : ''}`}>{body}</div>
        {buttons && !applying ? <footer className="borrow-foot">{buttons}</footer> : null}
      </div>
    </div>,
    document.body,
  );
}
