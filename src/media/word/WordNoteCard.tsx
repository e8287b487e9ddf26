/**
 * The card of a note pin, 20 px below it: its text, delete, cancel and save.
 * A click outside the card and its pin closes it; the watch starts only once
 * the click that opened it has passed. The delete button is drawn as a
 * trash-can icon rather than the emoji, which machines without an emoji font
 * show as an empty box.
 */
import { useEffect, useRef, useState } from 'react';

export interface WordNoteCardProps {
  text: string;
  /** Position of the pin inside the sheet's frame. */
  left: number;
  top: number;
  /** The pin's element: a click on it is not a click outside. */
  pin: () => Element | null;
  onSave: (text: string) => void;
  onDelete: () => void;
  onClose: () => void;
}

export function WordNoteCard({ text, left, top, pin, onSave, onDelete, onClose }: WordNoteCardProps) {
  const [draft, setDraft] = useState(text);
  const card = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (t && (card.current?.contains(t) || pin()?.contains(t))) return;
      onClose();
    };
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown, true), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown, true);
    };
  }, [onClose, pin]);
  return (
    <div ref={card} className="word-note-card" role="dialog" aria-label="Note" style={{ left, top: top + 20 }}>
      <textarea ref={field} rows={3} placeholder="Add a note…" aria-label="Note text" value={draft} onChange={(e) => setDraft(e.target.value)} />
      <div className="word-note-actions">
        <button type="button" className="btn btn-ghost btn-sm word-note-delete" title="Delete note" aria-label="Delete note" onClick={onDelete}>
          🗑
        </button>
        <button type="button" className="btn btn-sm" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary btn-sm" onClick={() => onSave(draft)}>
          Save
        </button>
      </div>
    </div>
  );
}
