/**
 * A Word file as the viewer's sanitised HTML: the bytes (a local file inside
 * the shell, as stored; else the address or the media row's stored copy),
 * then a legacy .doc through word-extractor in its worker, any other file
 * through mammoth once its inflated size is checked in a worker, and last
 * the page's HTML cleaner.
 */
import type { MediaKey } from '../../db';
import { isDirectUrl } from '../../lib/media';
import { sanitizeHtml } from '../../lib/html';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { loadDocumentBytes } from '../documentSource';
import { guardDocx } from './docxGuard';
import { legacyDocToHtml } from './legacyDoc';
import { isLegacyDoc } from './pages';

interface Mammoth {
  convertToHtml(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
}

let mammothLoad: Promise<Mammoth> | null = null;

/** mammoth, loaded on first use and shared. */
export function loadMammoth(): Promise<Mammoth> {
  mammothLoad ??= import('mammoth').then((m) => ((m as { default?: Mammoth }).default ?? (m as unknown as Mammoth)));
  mammothLoad.catch(() => {
    mammothLoad = null;
  });
  return mammothLoad;
}

export interface WordSource {
  filePath?: string | null;
  mediaId?: MediaKey | null;
  fileName?: string | null;
}

/** The file's bytes. Inside the shell a local path is read exactly as stored. */
export async function readWordBytes({ filePath, mediaId }: WordSource): Promise<Uint8Array> {
  if (filePath && hasNativeBridge() && !isDirectUrl(filePath)) {
    return new Uint8Array(await invoke('plugin:fs|read_file', { path: filePath }));
  }
  return loadDocumentBytes(filePath, mediaId);
}

/** The HTML of bytes: legacy .doc paragraphs, else mammoth's conversion. */
export async function convertWordBytes(bytes: Uint8Array, source: WordSource): Promise<string> {
  if (isLegacyDoc(source.fileName, source.filePath)) return legacyDocToHtml(bytes);
  // A package that inflates past the limits is refused before mammoth unpacks it.
  await guardDocx(bytes);
  const mammoth = await loadMammoth();
  // mammoth reads an ArrayBuffer of exactly the file.
  const exact = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
  return (await mammoth.convertToHtml({ arrayBuffer: exact as ArrayBuffer })).value;
}

export async function loadWordHtml(source: WordSource): Promise<string> {
  const bytes = await readWordBytes(source);
  return sanitizeHtml(await convertWordBytes(bytes, source));
}
