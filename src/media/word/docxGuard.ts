/**
 * Limits on a .docx before mammoth or the .doc reader reads it: a Word
 * package is a zip, and a few hundred kilobytes can inflate to gigabytes of
 * XML. The package's entries are inflated in a worker, counting bytes and
 * XML elements, and the file is refused with a sentence once a limit is
 * passed; nothing is kept of what was inflated.
 */
import { callWorkerOnce, type WorkerLike } from './legacyDoc';
export const DOCX_MAX_ENTRIES = 5_000;
/** XML and relationship parts together, inflated. */
export const DOCX_MAX_XML_BYTES = 48 * 1024 * 1024;
/** Every part together, pictures included, inflated. */
export const DOCX_MAX_TOTAL_BYTES = 256 * 1024 * 1024;
export const DOCX_MAX_ELEMENTS = 1_500_000;
export const DOCX_TIME_LIMIT_MS = 20_000;
export const DOCX_TOO_LARGE = 'This Word file expands to more than the app can open safely, so it was not opened.';
export const DOCX_DAMAGED = 'This Word file is damaged and could not be opened.';
export const DOCX_TIMED_OUT = 'This Word file could not be checked in time; it may be damaged.';

export interface DocxLimits {
  maxEntries: number;
  maxXmlBytes: number;
  maxTotalBytes: number;
  maxElements: number;
}

export const DOCX_LIMITS: DocxLimits = {
  maxEntries: DOCX_MAX_ENTRIES,
  maxXmlBytes: DOCX_MAX_XML_BYTES,
  maxTotalBytes: DOCX_MAX_TOTAL_BYTES,
  maxElements: DOCX_MAX_ELEMENTS,
};

export class DocxRefused extends Error {}

interface Entry {
  name: string;
  method: number;
  compressedSize: number;
  localOffset: number;
}

function centralDirectory(bytes: Uint8Array): Entry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let eocd = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65_535); i--) {
    if (view.getUint32(i, true) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) throw new DocxRefused(DOCX_DAMAGED);
  const count = view.getUint16(eocd + 10, true);
  let at = view.getUint32(eocd + 16, true);
  const entries: Entry[] = [];
  for (let n = 0; n < count; n++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new DocxRefused(DOCX_DAMAGED);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true);
    const comment = view.getUint16(at + 32, true);
    entries.push({
      method: view.getUint16(at + 10, true),
      compressedSize: view.getUint32(at + 20, true),
      localOffset: view.getUint32(at + 42, true),
      name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)),
    });
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

function entryData(bytes: Uint8Array, entry: Entry): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) throw new DocxRefused(DOCX_DAMAGED);
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  return bytes.subarray(start, Math.min(bytes.length, start + entry.compressedSize));
}

/** Inflates every part, counting; throws `DocxRefused` with the sentence to show once a limit is passed. */
export async function checkDocxBytes(bytes: Uint8Array, limits: DocxLimits = DOCX_LIMITS): Promise<void> {
  const entries = centralDirectory(bytes);
  if (entries.length > limits.maxEntries) throw new DocxRefused(DOCX_TOO_LARGE);
  let total = 0;
  let xml = 0;
  let elements = 0;
  for (const entry of entries) {
    const isXml = /\.(?:xml|rels)$/i.test(entry.name);
    const data = entryData(bytes, entry);
    const count = (chunk: Uint8Array) => {
      total += chunk.length;
      if (isXml) {
        xml += chunk.length;
        for (let i = 0; i < chunk.length; i++) if (chunk[i] === 0x3c) elements++;
      }
      if (total > limits.maxTotalBytes || xml > limits.maxXmlBytes || elements > limits.maxElements) throw new DocxRefused(DOCX_TOO_LARGE);
    };
    if (entry.method === 0) {
      count(data);
      continue;
    }
    if (entry.method !== 8) throw new DocxRefused(DOCX_DAMAGED);
    const stream = new Blob([data.slice()]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const reader = stream.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        count(value);
      }
    } catch (e) {
      if (e instanceof DocxRefused) {
        void reader.cancel().catch(() => undefined);
        throw e;
      }
      throw new DocxRefused(DOCX_DAMAGED);
    }
  }
}

/** What the check needs of a worker (a web Worker, or an adapter in tests). */
export type DocxWorkerLike = WorkerLike;

export type DocxCheckReply = { ok: true } | { ok: false; error: string };

export interface DocxGuardOptions {
  startWorker?: () => DocxWorkerLike;
  timeoutMs?: number;
}

function startBrowserWorker(): DocxWorkerLike {
  return new Worker(new URL('./docxGuard.worker.ts', import.meta.url), { type: 'module' }) as unknown as DocxWorkerLike;
}

/** Resolves when the package is within the limits; rejects with the sentence to show otherwise. The worker is always ended. */
export function guardDocx(bytes: Uint8Array, opts: DocxGuardOptions = {}): Promise<void> {
  const { startWorker = startBrowserWorker, timeoutMs = DOCX_TIME_LIMIT_MS } = opts;
  return callWorkerOnce<{ ok: true }>(startWorker(), { bytes }, timeoutMs, DOCX_TIMED_OUT, DOCX_DAMAGED).then(() => undefined);
}
