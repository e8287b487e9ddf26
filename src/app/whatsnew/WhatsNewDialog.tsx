/** The release notes dialog: the newest given release in full, earlier ones as rows that open. */
import { ChevronRight, Plus, RefreshCw, Sparkles, Wrench, X } from 'lucide-react';
import { useState } from 'react';
import { changeCount, type ReleaseEntry, type ReleaseNote } from './releaseNotes';
import './whatsNew.css';

function NoteIcon({ type }: { type: ReleaseNote['type'] | string }) {
  if (type === 'added') return <Plus size={14} color="#16a34a" aria-label="Added" />;
  if (type === 'fixed') return <Wrench size={14} color="#2563eb" aria-label="Fixed" />;
  return <RefreshCw size={14} className="whatsnew-changed" aria-label="Changed" />;
}

export function ReleaseNotesList({ notes }: { notes: readonly ReleaseNote[] }) {
  return (
    <ul className="whatsnew-notes">
      {notes.map((note, i) => (
        <li key={i} className="whatsnew-note">
          <span className="whatsnew-note-icon">
            <NoteIcon type={note.type} />
          </span>
          <span className="whatsnew-note-text">{note.text}</span>
        </li>
      ))}
    </ul>
  );
}

export interface WhatsNewDialogProps {
  releases: readonly ReleaseEntry[] | null | undefined;
  onClose: () => void;
}

export function WhatsNewDialog({ releases, onClose }: WhatsNewDialogProps) {
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  if (!releases || releases.length === 0) return null;
  const [newest, ...earlier] = releases;
  const toggle = (version: string) =>
    setOpen((s) => {
      const next = new Set(s);
      if (next.has(version)) next.delete(version);
      else next.add(version);
      return next;
    });

  return (
    <div className="whatsnew-backdrop" role="presentation" onClick={onClose}>
      <div className="whatsnew-dialog" role="dialog" aria-modal="true" aria-label="What's New" onClick={(e) => e.stopPropagation()}>
        <header className="whatsnew-head">
          <Sparkles size={20} className="whatsnew-accent" aria-hidden="true" />
          <div className="whatsnew-titles">
            <h2 className="whatsnew-title">What's New</h2>
            <div className="whatsnew-subtitle">Selvane v{newest.version}</div>
          </div>
          <button type="button" className="whatsnew-close" aria-label="Close" title="Close" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <div className="whatsnew-body">
          <div className="whatsnew-release">
            <div className="whatsnew-release-head">
              <strong>v{newest.version}</strong>
              <span className="whatsnew-date">{newest.date}</span>
            </div>
            <ReleaseNotesList notes={newest.notes} />
          </div>
          {earlier.length > 0 && (
            <div className="whatsnew-earlier">
              <h3 className="whatsnew-earlier-heading">Earlier releases</h3>
              {earlier.map((entry) => {
                const isOpen = open.has(entry.version);
                return (
                  <div key={entry.version} className="whatsnew-row">
                    <button type="button" className="whatsnew-row-head" aria-expanded={isOpen} onClick={() => toggle(entry.version)}>
                      <ChevronRight size={14} className={`whatsnew-chevron${isOpen ? ' open' : ''}`} aria-hidden="true" />
                      <span className="whatsnew-row-version">v{entry.version}</span>
                      <span className="whatsnew-date">{entry.date}</span>
                      <span className="whatsnew-row-count">{changeCount(entry.notes.length)}</span>
                    </button>
                    {isOpen && (
                      <div className="whatsnew-row-body">
                        <ReleaseNotesList notes={entry.notes} />
                      </div>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
        <footer className="whatsnew-foot">
          <button type="button" className="btn btn-primary whatsnew-ok" onClick={onClose}>
            Got it
          </button>
        </footer>
      </div>
    </div>
  );
}
