/** "Export Notes": whole sections, hand-picked pages, or everything, as one Word document. */
import { useEffect, useState } from 'react';
import type { NotePage, NoteSection } from '../../db/types';
import { showErrorMessage } from '../../platform/files';
import { pageTitle } from './content';
import { exportNotesDocx, leftOutMessage } from './export';
import './notesExport.css';

export interface NotesExportDialogProps {
  sections: NoteSection[];
  pages: NotePage[];
  onClose(): void;
}

type Step = 'choose' | 'sections' | 'pages';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function NotesExportDialog({ sections, pages, onClose }: NotesExportDialogProps) {
  const [step, setStep] = useState<Step>('choose');
  const [pickedSections, setPickedSections] = useState<Set<string>>(new Set());
  const [pickedPages, setPickedPages] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const pagesOf = (id: string) => pages.filter((p) => p.section_id === id);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && !busy && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);

  const run = async (chosenSections: NoteSection[], chosenPages: NotePage[]) => {
    setBusy(true);
    try {
      const { saved, leftOut } = await exportNotesDocx(chosenSections, chosenPages);
      onClose();
      if (saved && leftOut.length > 0) await showErrorMessage(leftOutMessage(leftOut), 'Export Notes');
    } catch (e) {
      console.error('[notesExport] Notes export failed:', messageOf(e));
      setBusy(false);
      await showErrorMessage(`The notes could not be exported. ${messageOf(e)}`);
    }
  };

  const exportSelected = () => {
    if (step === 'sections') {
      const chosen = sections.filter((s) => pickedSections.has(s.id));
      void run(
        chosen,
        pages.filter((p) => pickedSections.has(p.section_id)),
      );
    } else {
      const chosenPages = pages.filter((p) => pickedPages.has(p.id));
      void run(
        sections.filter((s) => chosenPages.some((p) => p.section_id === s.id)),
        chosenPages,
      );
    }
  };

  const toggle = (set: Set<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };

  const count = step === 'sections' ? pickedSections.size : pickedPages.size;
  const subtitle =
    step === 'choose' ? 'What would you like to export?' : step === 'sections' ? 'Choose which sections to export' : 'Choose individual pages to export';

  return (
    <div className="notes-export-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div role="dialog" aria-modal="true" aria-label="Export Notes" className="notes-export-dialog">
        <header className="notes-export-head">
          <div>
            <h2>Export Notes</h2>
            <p>{subtitle}</p>
          </div>
          <button type="button" className="notes-export-close" aria-label="Close" title="Close" onClick={onClose} disabled={busy}>
            ✕
          </button>
        </header>

        {step === 'choose' && (
          <div className="notes-export-body notes-export-choices">
            <button
              type="button"
              className="notes-export-choice"
              onClick={() => {
                setPickedSections(new Set(sections.map((s) => s.id)));
                setStep('sections');
              }}
            >
              <strong>Export entire sections</strong>
              <span>Choose one or more sections — all pages within each selected section will be exported.</span>
            </button>
            <button
              type="button"
              className="notes-export-choice"
              onClick={() => {
                setPickedPages(new Set());
                setStep('pages');
              }}
            >
              <strong>Export specific pages</strong>
              <span>Browse all sections and hand-pick individual pages to include in the export.</span>
            </button>
            <button type="button" className="notes-export-choice everything" disabled={busy} onClick={() => void run(sections, pages)}>
              <strong>{busy ? 'Exporting…' : '↓ Export everything'}</strong>
              <span>
                Export all {plural(sections.length, 'section')} and {plural(pages.length, 'page')} as a single Word document.
              </span>
            </button>
          </div>
        )}

        {step === 'sections' && (
          <div className="notes-export-body">
            <div className="notes-export-counter">
              <span>
                {pickedSections.size} of {sections.length} selected
              </span>
              <button
                type="button"
                className="link-button"
                onClick={() => setPickedSections(pickedSections.size === sections.length ? new Set() : new Set(sections.map((s) => s.id)))}
              >
                {pickedSections.size === sections.length ? 'Deselect All' : 'Select All'}
              </button>
            </div>
            <ul className="notes-export-list">
              {sections.map((s) => (
                <li key={s.id}>
                  <label className="notes-export-row">
                    <input
                      type="checkbox"
                      checked={pickedSections.has(s.id)}
                      onChange={(e) => setPickedSections(toggle(pickedSections, s.id, e.target.checked))}
                    />
                    <span className="notes-export-name">{s.name}</span>
                    <span className="notes-export-meta">{plural(pagesOf(s.id).length, 'page')}</span>
                  </label>
                </li>
              ))}
            </ul>
          </div>
        )}

        {step === 'pages' && (
          <div className="notes-export-body">
            {sections.map((s) => {
              const own = pagesOf(s.id);
              const all = own.length > 0 && own.every((p) => pickedPages.has(p.id));
              return (
                <section key={s.id} className="notes-export-group" aria-label={s.name}>
                  <div className="notes-export-group-head">
                    <strong>{s.name}</strong>
                    {own.length > 0 && (
                      <button
                        type="button"
                        className="link-button"
                        onClick={() => {
                          let next = pickedPages;
                          for (const p of own) next = toggle(next, p.id, !all);
                          setPickedPages(next);
                        }}
                      >
                        {all ? 'Deselect section' : 'Select all'}
                      </button>
                    )}
                  </div>
                  {own.length === 0 ? (
                    <p className="notes-export-meta">No pages</p>
                  ) : (
                    <ul className="notes-export-list">
                      {own.map((p) => (
                        <li key={p.id}>
                          <label className="notes-export-row">
                            <input
                              type="checkbox"
                              checked={pickedPages.has(p.id)}
                              onChange={(e) => setPickedPages(toggle(pickedPages, p.id, e.target.checked))}
                            />
                            <span className="notes-export-name">{pageTitle(p.title)}</span>
                          </label>
                        </li>
                      ))}
                    </ul>
                  )}
                </section>
              );
            })}
          </div>
        )}

        {step !== 'choose' && (
          <footer className="notes-export-foot">
            <button type="button" className="btn" onClick={() => setStep('choose')} disabled={busy}>
              ← Back
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || count === 0} onClick={exportSelected}>
              {busy ? 'Exporting…' : `↓ Export ${plural(count, step === 'sections' ? 'section' : 'page')}`}
            </button>
          </footer>
        )}
      </div>
    </div>
  );
}
