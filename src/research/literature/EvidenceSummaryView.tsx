/**
 * An AI evidence summary as the prompt asks for it: headings, bullets, the
 * level-of-evidence badge and bold spans. Nothing else of the text is read as
 * markup; everything is React text.
 */
import type { ReactNode } from 'react';

const BOLD = /\*\*([^*]+)\*\*/g;

/** The text with every "**…**" run shown bold without its asterisks. */
export function boldSpans(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let at = 0;
  for (const m of text.matchAll(BOLD)) {
    if (m.index > at) out.push(text.slice(at, m.index));
    out.push(<strong key={m.index}>{m[1]}</strong>);
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push(text.slice(at));
  return out;
}

const LEVEL = '**Level of Evidence**';

function line(raw: string, key: number): ReactNode {
  const t = raw.trim();
  if (t === '') return <div key={key} className="lit-sum-gap" />;
  if (t.startsWith(LEVEL)) {
    return (
      <div key={key} className="lit-sum-level">
        <span className="lit-sum-level-label">Level of Evidence:</span>
        <span className="lit-sum-badge">{t.slice(LEVEL.length).replace(/^:?\s*/, '')}</span>
      </div>
    );
  }
  if (t.length > 4 && t.startsWith('**') && t.endsWith('**')) {
    return (
      <div key={key} className="lit-sum-heading">
        {t.replaceAll('**', '')}
      </div>
    );
  }
  if (t.startsWith('• ') || t.startsWith('- ')) {
    return (
      <div key={key} className="lit-sum-bullet">
        <span className="lit-sum-dot">•</span>
        <span>{boldSpans(t.slice(2))}</span>
      </div>
    );
  }
  return (
    <div key={key} className="lit-sum-line">
      {boldSpans(raw)}
    </div>
  );
}

export function EvidenceSummaryView({ text }: { text: string }) {
  if (!text) return null;
  return <div className="lit-summary">{text.split(/\r?\n/).map(line)}</div>;
}
