/**
 * Legacy .doc files become plain paragraphs in a worker of their own, with a
 * size cap and a time limit: files come from peers, and a damaged sector
 * chain can keep the extractor walking until memory runs out. On time-out the
 * worker is ended and the conversion fails with a text the viewer shows.
 */
import { paragraphsToHtml } from './pages';

export const LEGACY_DOC_MAX_BYTES = 64 * 1024 * 1024;
export const LEGACY_DOC_TIME_LIMIT_MS = 20_000;
export const LEGACY_DOC_TOO_LARGE = 'This .doc file is too large to show.';
export const LEGACY_DOC_TIMED_OUT = 'This .doc file could not be read in time; it may be damaged.';

/** What the conversion needs of a worker (a web Worker, or an adapter in tests). */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message?: string }) => void) | null;
}

export type LegacyDocReply = { ok: true; text: string } | { ok: false; error: string };

export interface LegacyDocOptions {
  startWorker?: () => WorkerLike;
  maxBytes?: number;
  timeoutMs?: number;
}

/**
 * Sends one message to a worker and answers its `{ ok: true, … }` reply; an
 * `{ ok: false, error }` reply, a worker error or the time limit rejects with
 * a sentence. The worker is always ended.
 */
export function callWorkerOnce<R extends { ok: true }>(
  worker: WorkerLike,
  message: unknown,
  timeoutMs: number,
  timedOutText: string,
  failedText: string,
): Promise<R> {
  return new Promise<R>((resolve, reject) => {
    let settled = false;
    const finish = (fn: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      worker.terminate();
      fn();
    };
    const timer = setTimeout(() => finish(() => reject(new Error(timedOutText))), timeoutMs);
    worker.onmessage = ({ data }) => {
      const reply = data as R | { ok: false; error?: string } | null;
      finish(() => (reply?.ok ? resolve(reply as R) : reject(new Error(reply?.error || failedText))));
    };
    worker.onerror = (e) => finish(() => reject(new Error(e?.message || failedText)));
    worker.postMessage(message);
  });
}

function startBrowserWorker(): WorkerLike {
  return new Worker(new URL('./legacyDoc.worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerLike;
}

/** The body text of a .doc, read in a worker within the limits. */
export function legacyDocText(bytes: Uint8Array, opts: LegacyDocOptions = {}): Promise<string> {
  const { startWorker = startBrowserWorker, maxBytes = LEGACY_DOC_MAX_BYTES, timeoutMs = LEGACY_DOC_TIME_LIMIT_MS } = opts;
  if (bytes.byteLength > maxBytes) return Promise.reject(new Error(LEGACY_DOC_TOO_LARGE));
  return callWorkerOnce<Extract<LegacyDocReply, { ok: true }>>(startWorker(), { bytes }, timeoutMs, LEGACY_DOC_TIMED_OUT, 'This .doc file could not be read.').then(
    (reply) => reply.text,
  );
}

/** A legacy .doc as HTML paragraphs. */
export async function legacyDocToHtml(bytes: Uint8Array, opts: LegacyDocOptions = {}): Promise<string> {
  return paragraphsToHtml(await legacyDocText(bytes, opts));
}
