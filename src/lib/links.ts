/**
 * Opening a web address in the system browser. Inside the desktop shell the
 * shell's open command hands it to the system's handler; where that is
 * refused (a plain browser), a temporary link is clicked instead.
 */
import { invoke } from '../platform/bridge';

const DOI_HOST = 'doi.org';

/** The address to open for a link text: web addresses as they are, DOIs on the resolver, anything else as https. */
export function normaliseExternalLink(text: string): string {
  const t = text.trim();
  if (/^https?:\/\//i.test(t)) return t;
  if (t.toLowerCase().startsWith(`${DOI_HOST}/`)) return `https://${t}`;
  const doi = /^(?:doi:)?(10\.\d{4,}.*)$/i.exec(t);
  if (doi) return `https://${DOI_HOST}/${encodeURIComponent(doi[1]).replace(/%2F/gi, '/')}`;
  return `https://${t}`;
}

function clickLink(address: string): void {
  const doc = (globalThis as { document?: Document }).document;
  if (!doc) return;
  const a = doc.createElement('a');
  a.href = address;
  a.target = '_blank';
  a.rel = 'noopener noreferrer';
  doc.body.appendChild(a);
  a.click();
  setTimeout(() => {
    try {
      a.remove();
    } catch {
      // already gone
    }
  }, 200);
}

/** Opens the link; never fails visibly. */
export function openExternalLink(text: string | null | undefined): void {
  if (!text || !text.trim()) return;
  const address = normaliseExternalLink(text);
  invoke('plugin:shell|open', { path: address }).catch(() => clickLink(address));
}
