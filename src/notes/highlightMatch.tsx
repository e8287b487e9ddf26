import type { ReactNode } from 'react';

/** The text with the first case-insensitive occurrence of `query` marked. */
export function highlightMatch(text: string, query: string): ReactNode {
  if (!query) return text;
  const at = text.toLowerCase().indexOf(query.toLowerCase());
  if (at < 0) return text;
  return (
    <>
      {text.slice(0, at)}
      <mark style={{ background: '#fef08a', color: 'inherit', padding: 0 }}>{text.slice(at, at + query.length)}</mark>
      {text.slice(at + query.length)}
    </>
  );
}
