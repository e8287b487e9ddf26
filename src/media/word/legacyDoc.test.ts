// Legacy .doc conversion in a worker with a size cap and a time limit: the
// rules with a stand-in worker, and word-extractor itself in a real worker
// thread on a file whose sector chain loops between two sectors.
import { Worker } from 'node:worker_threads';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loopingSectorChainDoc } from '../../../e2e/fixtures/docFixtures';
import { LEGACY_DOC_TIMED_OUT, LEGACY_DOC_TOO_LARGE, legacyDocToHtml, type WorkerLike } from './legacyDoc';

/** A stand-in worker that answers as told, and records whether it was ended. */
function standIn(answer: (w: WorkerLike) => void) {
  const w: WorkerLike & { ended: boolean; posted: unknown[] } = {
    ended: false,
    posted: [],
    onmessage: null,
    onerror: null,
    postMessage(m) {
      this.posted.push(m);
      queueMicrotask(() => answer(w));
    },
    terminate() {
      this.ended = true;
    },
  };
  return w;
}

/** A real worker thread running word-extractor on the bytes, as the page's worker does. */
function extractorThread(): WorkerLike {
  const code = `
    const { parentPort } = require('node:worker_threads');
    const Extractor = require(${JSON.stringify(require.resolve('word-extractor/lib/word-ole-extractor.js'))});
    const Reader = require(${JSON.stringify(require.resolve('word-extractor/lib/buffer-reader.js'))});
    parentPort.on('message', async ({ bytes }) => {
      try {
        const doc = await new Extractor().extract(new Reader(Buffer.from(bytes)));
        parentPort.postMessage({ ok: true, text: doc.getBody() });
      } catch (e) {
        parentPort.postMessage({ ok: false, error: String(e && e.message || e) });
      }
    });`;
  const t = new Worker(code, { eval: true, resourceLimits: { maxOldGenerationSizeMb: 256 } });
  const w: WorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage: (m) => t.postMessage(m),
    terminate: () => void t.terminate(),
  };
  t.on('message', (data) => w.onmessage?.({ data }));
  t.on('error', (e: Error) => w.onerror?.({ message: e.message }));
  return w;
}

afterEach(() => vi.useRealTimers());

describe('legacy .doc conversion', () => {
  it.each([
    ['the text as paragraphs', (w: WorkerLike) => w.onmessage?.({ data: { ok: true, text: 'One\n\nTwo\nlines' } }), { html: '<p>One</p>\n<p>Two<br>lines</p>' }],
    ['the extractor error', (w: WorkerLike) => w.onmessage?.({ data: { ok: false, error: 'Invalid Short Sector Allocation Table' } }), { error: 'Invalid Short Sector Allocation Table' }],
    ['a crashed worker', (w: WorkerLike) => w.onerror?.({ message: 'out of memory' }), { error: 'out of memory' }],
  ])('a worker answering %s; the worker is ended', async (_name, answer, outcome) => {
    const w = standIn(answer);
    const result = legacyDocToHtml(new Uint8Array([1, 2, 3]), { startWorker: () => w });
    if ('html' in outcome) await expect(result).resolves.toBe(outcome.html);
    else await expect(result).rejects.toThrow(outcome.error);
    expect(w.ended).toBe(true);
  });

  it('ends a worker that never answers when the time limit passes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const w = standIn(() => undefined);
    const result = legacyDocToHtml(new Uint8Array(10), { startWorker: () => w, timeoutMs: 20_000 });
    const settled = vi.fn();
    result.catch(settled);
    await vi.advanceTimersByTimeAsync(19_999);
    expect([settled.mock.calls.length, w.ended]).toEqual([0, false]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).rejects.toThrow(LEGACY_DOC_TIMED_OUT);
    expect(w.ended).toBe(true);
  });

  it('refuses a file above the size cap without starting a worker', async () => {
    const start = vi.fn(() => standIn(() => undefined));
    await expect(legacyDocToHtml(new Uint8Array(11), { startWorker: start, maxBytes: 10 })).rejects.toThrow(LEGACY_DOC_TOO_LARGE);
    expect(start).not.toHaveBeenCalled();
  });

  it('a file whose sector chain loops ends on an error while this thread keeps answering', async () => {
    let ticks = 0;
    const ticker = setInterval(() => ticks++, 10);
    try {
      const result = legacyDocToHtml(new Uint8Array(loopingSectorChainDoc()), { startWorker: extractorThread, timeoutMs: 1_500 });
      // Either the limit ends the walk or the thread's memory cap does: never an answer.
      await expect(result).rejects.toThrow(/could not be read in time|memory/);
    } finally {
      clearInterval(ticker);
    }
    expect(ticks).toBeGreaterThan(0);
  });
});
