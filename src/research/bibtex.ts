/**
 * BibTeX export of literature references: one `article` entry per
 * reference, saved through the native save dialog inside the desktop shell
 * or handed to the browser's download.
 *
 * Two values could break the file as typed: a year such as "2019, Epub"
 * would end the citation key at its comma, and a "}" in a url would close
 * the entry. The key therefore keeps only the year's ASCII letters and
 * digits, and a url's braces are written percent-encoded; the `year` line
 * itself stays as typed.
 */
import { hasNativeBridge, invoke } from '../platform/bridge';
import { askSavePath } from '../platform/files';
import type { EvidenceRef } from './records';

/** How long the browser download's object address is kept after its click. */
export const DOWNLOAD_URL_LIFETIME_MS = 2000;
export const BIBTEX_MIME = 'application/x-bibtex';
export const BIBTEX_FILTER = { name: 'BibTeX', extensions: ['bib'] };

type RefLike = Partial<EvidenceRef> | null | undefined;

const text = (v: unknown): string => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
const asciiWord = (v: string) => v.replace(/[^A-Za-z0-9]/g, '');

export function stripBraces(value: unknown = ''): string {
  return text(value).replace(/[{}]/g, '');
}

/** A url as an entry can hold it: its braces percent-encoded, nothing else changed. */
function entryUrl(url: string): string {
  return url.replace(/\{/g, '%7B').replace(/\}/g, '%7D');
}

export function bibtexKey(ref: RefLike, suffix: string | number = ''): string {
  const authors = text(ref?.authors);
  const comma = authors.indexOf(',');
  const and = authors.indexOf(' and ');
  const cut = [comma, and].filter((i) => i >= 0);
  const first = (cut.length ? authors.slice(0, Math.min(...cut)) : authors).trim();
  const words = first.split(' ');
  const word = asciiWord(words[words.length - 1] || 'ref');
  const year = asciiWord(text(ref?.year)) || 'nd';
  return `${word}${year}${suffix}`;
}

function authorList(authors: string): string {
  const pieces = authors
    .split(/,\s*(?=[A-Z])| and /)
    .map((p) => p.trim())
    .filter((p) => p !== '');
  return pieces.length ? pieces.join(' and ') : authors;
}

export function bibtexEntry(ref: RefLike, suffix: string | number = ''): string {
  const members: [string, string][] = [
    ['title', stripBraces(ref?.title)],
    ['author', stripBraces(authorList(text(ref?.authors)))],
    ['journal', stripBraces(ref?.journal)],
    ['year', stripBraces(ref?.year)],
    ['url', entryUrl(text(ref?.url))],
    ['note', stripBraces(ref?.notes)],
  ];
  const lines = members.filter(([, v]) => v !== '').map(([name, v]) => `  ${name} = {${v}}`);
  return `@article{${bibtexKey(ref, suffix)},\n${lines.join(',\n')}\n}`;
}

export function bibtexList(refs: readonly RefLike[]): string {
  return refs.map((ref, i) => bibtexEntry(ref, i + 1)).join('\n\n');
}

/** The file name proposed for one reference: its title's first 40 characters made safe, then ".bib". */
export function bibtexFileName(title: string | null | undefined): string {
  const base = (text(title) || 'reference').slice(0, 40);
  return `${base.replace(/[^A-Za-z0-9]+/g, '_')}.bib`;
}

export const ALL_REFERENCES_FILE_NAME = 'evidence.bib';

/** Saves the text as a BibTeX file; false when the user cancelled the save dialog. */
export async function saveBibtex(content: string, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    const path = await askSavePath(fileName, [BIBTEX_FILTER]);
    if (!path) return false;
    await invoke('plugin:fs|write_text_file', { path, data: content });
    return true;
  }
  const url = URL.createObjectURL(new Blob([content], { type: BIBTEX_MIME }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  return true;
}
