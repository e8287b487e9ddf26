/** The surgeon's operative note: plain text, saved when the text area is left with a change. */
import { useEffect, useRef, useState } from 'react';
import { Pencil } from 'lucide-react';
import { useStore } from '../../store';

export const SAVED_SHOWN_MS = 2000;

export function OperativeNote() {
  const stored = useStore((s) => s.override?.operative_note ?? '');
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(stored);
  const [saved, setSaved] = useState(false);
  const [preview, setPreview] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const flashSaved = () => {
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
  };
  const saveIfChanged = () => {
    if (text === stored) return;
    void saveOverrideField('operative_note', text);
    flashSaved();
  };

  return (
    <div className="operative-note">
      <div className="operative-note-bar">
        <span className="operative-note-saved" aria-live="polite">
          {saved ? '✓ Saved' : ''}
        </span>
        {!editing ? (
          <>
            {stored ? (
              <button type="button" className="btn btn-small" onClick={() => setPreview(true)}>
                ⤢ Preview
              </button>
            ) : null}
            <button
              type="button"
              className="btn btn-small"
              onClick={() => {
                setText(stored);
                setEditing(true);
              }}
            >
              <Pencil size={13} aria-hidden="true" /> Edit Note
            </button>
          </>
        ) : null}
      </div>
      {editing ? (
        <>
          <textarea
            className="operative-note-text"
            rows={14}
            spellCheck
            autoFocus
            value={text}
            aria-label="Operative note"
            placeholder="Document the operative note here — patient details, findings, technique, complications, closure..."
            onChange={(e) => setText(e.target.value)}
            onBlur={saveIfChanged}
          />
          <span className="operative-note-buttons">
            <button
              type="button"
              className="btn btn-small"
              onClick={() => {
                setEditing(false);
                setText(useStore.getState().override?.operative_note ?? '');
              }}
            >
              Cancel
            </button>
            <button
              type="button"
              className="btn btn-small btn-primary"
              onClick={() => {
                if (text !== (useStore.getState().override?.operative_note ?? '')) void saveOverrideField('operative_note', text);
                setEditing(false);
                flashSaved();
              }}
            >
              Save Note
            </button>
          </span>
        </>
      ) : stored ? (
        <div className="operative-note-read">{stored}</div>
      ) : (
        <p className="operative-note-empty">No operative note yet. Click &quot;Edit Note&quot; to add detailed surgical documentation.</p>
      )}
      {preview ? (
        <div className="modal-backdrop positioning-options-backdrop" onClick={(e) => e.target === e.currentTarget && setPreview(false)}>
          <div className="operative-note-preview" role="dialog" aria-modal="true" aria-label="Procedure">
            <div className="positioning-options-head">
              <h2>Procedure</h2>
              <button type="button" className="icon-button" aria-label="Close" onClick={() => setPreview(false)}>
                ✕
              </button>
            </div>
            <div className="operative-note-read">{stored}</div>
          </div>
        </div>
      ) : null}
    </div>
  );
}
