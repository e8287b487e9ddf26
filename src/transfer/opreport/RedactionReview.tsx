/**
 * The review of what de-identification removed: the report as read, each
 * removal marked; one that was wrong can be restored (and removed again), and
 * a missed name or number can be added before anything is saved.
 */
import { useState, type ReactNode } from 'react';
import type { Redaction } from './redact';

export interface RedactionMark extends Redaction {
  /** Removed from the saved report. */
  on: boolean;
}

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Every occurrence of the phrase in the text (case ignored, whole words), not yet covered by a mark. */
export function marksFor(source: string, phrase: string, marks: readonly RedactionMark[]): RedactionMark[] {
  const wanted = phrase.trim();
  if (!wanted) return [];
  const pattern = new RegExp(`(?<![\\p{L}\\d])${escape(wanted)}(?![\\p{L}\\d])`, 'giu');
  return [...source.matchAll(pattern)]
    .filter((m) => !marks.some((k) => k.on && k.start <= m.index && k.end >= m.index + m[0].length))
    .map((m) => ({ start: m.index, end: m.index + m[0].length, kind: 'name' as const, on: true }));
}

export function RedactionReview({ source, marks, onChange }: { source: string; marks: RedactionMark[]; onChange: (marks: RedactionMark[]) => void }) {
  const [missed, setMissed] = useState('');
  const [notFound, setNotFound] = useState(false);
  const ordered = marks.map((m, i) => ({ ...m, i })).sort((a, b) => a.start - b.start);
  const parts: ReactNode[] = [];
  let at = 0;
  for (const m of ordered) {
    if (m.start < at) continue;
    parts.push(source.slice(at, m.start));
    const toggle = () => onChange(marks.map((k, j) => (j === m.i ? { ...k, on: !k.on } : k)));
    parts.push(
      <span key={`${m.start}-${m.i}`} className={m.on ? 'opr-redaction' : 'opr-redaction opr-restored'} data-kind={m.kind}>
        <mark>{source.slice(m.start, m.end)}</mark>
        <button type="button" className="opr-restore" onClick={toggle} aria-label={m.on ? `Restore ${source.slice(m.start, m.end)}` : `Remove ${source.slice(m.start, m.end)} again`}>
          {m.on ? 'Restore' : 'Remove'}
        </button>
      </span>,
    );
    at = m.end;
  }
  parts.push(source.slice(at));
  const add = () => {
    const found = marksFor(source, missed, marks);
    setNotFound(found.length === 0);
    if (!found.length) return;
    onChange([...marks, ...found]);
    setMissed('');
  };
  const removed = marks.filter((m) => m.on).length;

  return (
    <section className="opr-group opr-redactions" aria-label="Removed identifiers">
      <h3 className="opr-group-title">Removed identifiers ({removed})</h3>
      <p className="opr-hint">Highlighted text is removed from the saved report. Restore anything removed by mistake, or remove a name or number that was missed.</p>
      <div className="opr-redacted-text" data-testid="opr-redacted-text">
        {parts}
      </div>
      <div className="opr-postop-add">
        <input
          type="text"
          placeholder="Missed name or number"
          aria-label="Missed name or number"
          value={missed}
          onChange={(e) => {
            setMissed(e.target.value);
            setNotFound(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="btn btn-sm" onClick={add} disabled={!missed.trim()}>
          Remove
        </button>
      </div>
      {notFound && <p className="opr-muted">That text is not in the report.</p>}
    </section>
  );
}
