// The PDF viewer's layout, zoom, preference, find and canvas rules, and the
// generated fixtures opened with pdf.js itself (its Node build): text
// amounts, the outline through resolveOutline, find over real text items.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createRequire } from 'node:module';
import type * as PdfJsModule from 'pdfjs-dist';
import { FIND_WORD, FIXTURES, truncatedPdf, writePdf } from '../../../e2e/fixtures/pdfFixtures';
import { installMemoryStorage } from '../../db/testing/vaultTesting';
import { getBrowserStorage } from '../../db';
import {
  buildSpreads,
  CANVAS_MAX_PIXELS,
  CANVAS_MAX_SIDE,
  countTextChars,
  effectiveZoom,
  ensureReadableStreamIteration,
  findMatches,
  matchCountLabel,
  pageMoves,
  pdfAssetUrls,
  PDF_PREFS_KEY,
  PDF_TEXT_LAYER_MIN_CHARS,
  readPdfPrefs,
  resolveOutline,
  scaleWithinCanvasLimit,
  stepMatch,
  steppedZoom,
  workerScriptAsBlobUrl,
  writePdfPrefs,
  type PdfLayoutMode,
  type TextItemLike,
  type ZoomInput,
} from './core';

installMemoryStorage();

describe('spreads', () => {
  const layouts: PdfLayoutMode[] = ['single', 'continuous', 'twoPage', 'book'];
  const expected: Record<PdfLayoutMode, Record<number, number[][]>> = {
    single: { 0: [], 1: [[1]], 3: [[1], [2], [3]], 4: [[1], [2], [3], [4]], 5: [[1], [2], [3], [4], [5]] },
    continuous: { 0: [], 1: [[1]], 3: [[1], [2], [3]], 4: [[1], [2], [3], [4]], 5: [[1], [2], [3], [4], [5]] },
    twoPage: { 0: [], 1: [[1]], 3: [[1, 2], [3]], 4: [[1, 2], [3, 4]], 5: [[1, 2], [3, 4], [5]] },
    book: { 0: [], 1: [[1]], 3: [[1], [2, 3]], 4: [[1], [2, 3], [4]], 5: [[1], [2, 3], [4, 5]] },
  };
  it.each(layouts.flatMap((mode) => [0, 1, 3, 4, 5].map((n) => [mode, n] as const)))('%s of %i pages', (mode, n) => {
    expect(buildSpreads(n, mode)).toEqual(expected[mode][n]);
  });

  it.each([
    ['twoPage', 5, 3, { previous: 1, next: 5 }],
    ['twoPage', 5, 5, { previous: 3, next: null }],
    ['book', 5, 1, { previous: null, next: 2 }],
    ['book', 4, 3, { previous: 1, next: 4 }],
    ['single', 3, 1, { previous: null, next: 2 }],
    ['continuous', 3, 3, { previous: 2, next: null }],
  ] as const)('%s, %i pages, at page %i: previous and next', (mode, count, page, moves) => {
    expect(pageMoves(count, mode, page)).toEqual(moves);
  });
});

describe('zoom', () => {
  const base = { width: 1224, height: 1584 };
  const input = (o: Partial<ZoomInput>): ZoomInput => ({ zoom: 1, fit: null, base, area: { width: 652, height: 832 }, spreadPages: 1, ...o });
  it.each([
    ['stored zoom without a fit', input({ zoom: 1.5 }), 1.5],
    ['stored zoom before the document loads', input({ fit: 'width', base: null, zoom: 0.8 }), 0.8],
    ['fit width', input({ fit: 'width' }), 0.5],
    ['fit width of a two-page spread takes the gap', input({ fit: 'width', spreadPages: 2, area: { width: 1280, height: 800 } }), (1280 - 40 - 16) / (1224 * 2)],
    ['fit window takes the smaller side', input({ fit: 'window' }), Math.min(612 / 1224, 792 / 1584)],
    ['fit with no room keeps the stored zoom', input({ fit: 'window', zoom: 2, area: { width: 30, height: 900 } }), 2],
  ])('%s', (_name, i, z) => expect(effectiveZoom(i)).toBeCloseTo(z, 10));

  it.each([
    ['in from a fit-width zoom of 0.5 gives 0.6', input({ fit: 'width' }), 1, 0.6],
    ['out from 0.25 stays at 0.25', input({ zoom: 0.25 }), -1, 0.25],
    ['in from 4 stays at 4', input({ zoom: 4 }), 1, 4],
    ['out from 1.2 gives 1', input({ zoom: 1.2 }), -1, 1],
  ] as const)('zoom %s', (_name, i, dir, z) => expect(steppedZoom(i, dir)).toBeCloseTo(z, 10));
});

describe('stored preferences', () => {
  afterEach(() => getBrowserStorage()?.removeItem(PDF_PREFS_KEY));
  it.each([
    ['nothing stored: fit width', null, { layoutMode: 'single', zoom: 1, fit: 'width' }],
    ['unreadable JSON', '{layout', { layoutMode: 'single', zoom: 1, fit: 'width' }],
    ['a part, merged over the defaults', '{"layoutMode":"book"}', { layoutMode: 'book', zoom: 1, fit: 'width' }],
    ['an unknown layout and a text zoom', '{"layoutMode":"spiral","zoom":"2"}', { layoutMode: 'single', zoom: 1, fit: 'width' }],
    ['a zoom outside the range, clamped; a chosen zoom does not fit', '{"zoom":9}', { layoutMode: 'single', zoom: 4, fit: null }],
    ['a stored 100 % of an older viewer still fits the width', '{"layoutMode":"continuous","zoom":1}', { layoutMode: 'continuous', zoom: 1, fit: 'width' }],
    ['fitting turned off', '{"zoom":1,"fit":null}', { layoutMode: 'single', zoom: 1, fit: null }],
    ['fit window', '{"zoom":1.5,"fit":"window"}', { layoutMode: 'single', zoom: 1.5, fit: 'window' }],
    ['an unknown fit', '{"zoom":1.5,"fit":"page"}', { layoutMode: 'single', zoom: 1.5, fit: 'width' }],
  ])('%s', (_name, raw, prefs) => {
    if (raw !== null) getBrowserStorage()?.setItem(PDF_PREFS_KEY, raw);
    expect(readPdfPrefs()).toEqual(prefs);
  });

  it('writes every change merged, to be read back by the next viewer', () => {
    const a = writePdfPrefs(readPdfPrefs(), { layoutMode: 'continuous' });
    writePdfPrefs(a, { zoom: 1.44, fit: null });
    expect(readPdfPrefs()).toEqual({ layoutMode: 'continuous', zoom: 1.44, fit: null });
  });
});

describe('find', () => {
  const pages: Array<TextItemLike[] | null> = [[{ str: 'Knee ' }, { str: 'kneeling knee' }], null, [{ str: 'no match' }], [{ str: 'kn' }, { str: 'ee' }]];
  it('counts every occurrence, case-blind, trimmed, owned by the item of its first character', () => {
    expect(findMatches(pages, '  KNEE ')).toEqual([
      { page: 1, itemIndex: 0 },
      { page: 1, itemIndex: 1 },
      { page: 1, itemIndex: 1 },
      { page: 4, itemIndex: 0 },
    ]);
    expect(findMatches(pages, 'aa')).toEqual([]);
    expect(findMatches([[{ str: 'aaaa' }]], 'aa')).toHaveLength(2);
  });
  it.each([
    ['', 0, 0, ''],
    ['x', 0, 0, '0/0'],
    ['x', 5, 0, '1/5'],
    ['x', 5, 4, '5/5'],
  ])('label of %j with %i matches at %i: %j', (q, n, a, label) => expect(matchCountLabel(q, n, a)).toBe(label));
  it('wraps both ways', () => expect([stepMatch(4, 5, 1), stepMatch(0, 5, -1), stepMatch(0, 0, 1)]).toEqual([0, 4, 0]));
});

describe('canvas limits', () => {
  it.each([
    ['a letter page keeps scale 2', 612, 792, 2],
    ['a 14,000 pt page is lowered to fit a side', 14_000, 9_000, null],
    ['a 6,000 pt square is lowered to fit the area', 6_000, 6_000, null],
  ])('%s', (_name, w, h, exact) => {
    const s = scaleWithinCanvasLimit(w, h);
    if (exact !== null) expect(s).toBe(exact);
    else expect(s).toBeLessThan(2);
    expect(Math.ceil(w * s)).toBeLessThanOrEqual(CANVAS_MAX_SIDE);
    expect(Math.ceil(h * s)).toBeLessThanOrEqual(CANVAS_MAX_SIDE);
    expect(Math.ceil(w * s) * Math.ceil(h * s)).toBeLessThanOrEqual(CANVAS_MAX_PIXELS);
  });
});

describe('loading helpers', () => {
  it('adds async iteration to streams that lack it, releasing the lock at the end', async () => {
    class Plain extends ReadableStream<number> {}
    Object.defineProperty(Plain.prototype, Symbol.asyncIterator, { value: undefined, configurable: true, writable: true });
    expect(ensureReadableStreamIteration(Plain.prototype)).toBe(true);
    expect(ensureReadableStreamIteration(Plain.prototype)).toBe(false);
    const stream = new Plain({
      start(c) {
        c.enqueue(1);
        c.enqueue(2);
        c.close();
      },
    });
    const seen: number[] = [];
    for await (const v of stream as unknown as AsyncIterable<number>) seen.push(v);
    expect([seen, stream.locked]).toEqual([[1, 2], false]);
  });

  it.each([
    ['an OK answer: a JavaScript blob URL', async () => new Response('self.onmessage = null;', { status: 200 }), /^blob:/],
    ['a 404: the URL unchanged', async () => new Response('', { status: 404 }), /^app:\/\/w\.js$/],
    ['a failed fetch: the URL unchanged', async () => Promise.reject(new Error('offline')), /^app:\/\/w\.js$/],
  ])('worker script, %s', async (_name, fetchImpl, shape) => {
    const url = await workerScriptAsBlobUrl('app://w.js', fetchImpl as typeof fetch);
    expect(url).toMatch(shape);
  });

  it('names the data files at absolute addresses', () => {
    expect(pdfAssetUrls('selvane://app/index.html#/x')).toMatchObject({
      cMapUrl: 'selvane://app/pdfjs/cmaps/',
      standardFontDataUrl: 'selvane://app/pdfjs/standard_fonts/',
      wasmUrl: 'selvane://app/pdfjs/wasm/',
    });
  });
});

describe('the generated PDFs, as pdf.js reads them', () => {
  type PdfJs = typeof PdfJsModule;
  let pdfjs: PdfJs;
  beforeAll(async () => {
    pdfjs = (await import('pdfjs-dist/legacy/build/pdf.mjs')) as unknown as PdfJs;
    pdfjs.GlobalWorkerOptions.workerSrc = createRequire(import.meta.url).resolve('pdfjs-dist/legacy/build/pdf.worker.mjs');
  });
  const open = (bytes: Buffer) => pdfjs.getDocument({ data: new Uint8Array(bytes), verbosity: 0 }).promise;
  async function pageTexts(bytes: Buffer) {
    const doc = await open(bytes);
    const out: TextItemLike[][] = [];
    for (let p = 1; p <= doc.numPages; p++) out.push((await (await doc.getPage(p)).getTextContent()).items as TextItemLike[]);
    return { doc, texts: out };
  }

  it('text pages get a text layer, the short page and the scans none; the find word five times', async () => {
    const text = await pageTexts(writePdf(FIXTURES.text()));
    const short = await pageTexts(writePdf(FIXTURES.short()));
    const scan = await pageTexts(writePdf(FIXTURES.scan()));
    const layer = (items: TextItemLike[]) => countTextChars(items) >= PDF_TEXT_LAYER_MIN_CHARS;
    expect([text.texts.map(layer), short.texts.map(layer), scan.texts.map(layer)]).toEqual([[true, true, true, true], [false], [false, false, false]]);
    const matches = findMatches(text.texts, FIND_WORD);
    expect([matches.length, matchCountLabel(FIND_WORD, matches.length, 0), [...new Set(matches.map((m) => m.page))]]).toEqual([5, '1/5', [1, 2, 4]]);
  });

  it('resolves the outline: pages by reference and by name, none for the entry without destination', async () => {
    const doc = await open(writePdf(FIXTURES.text()));
    expect(await resolveOutline(doc, await doc.getOutline())).toEqual([
      { title: 'Exposure', pageNumber: 1, items: [{ title: 'Arthrotomy', pageNumber: 2, items: [] }] },
      { title: 'Bone cuts', pageNumber: 3, items: [] },
      { title: 'Appendix (no destination)', pageNumber: null, items: [] },
      { title: 'Closure', pageNumber: 4, items: [] },
    ]);
  });

  it('the oversized page asks for a lower scale; the truncated file fails to open', async () => {
    const doc = await open(writePdf(FIXTURES.oversized()));
    const vp = (await doc.getPage(1)).getViewport({ scale: 1 });
    expect(scaleWithinCanvasLimit(vp.width, vp.height)).toBeLessThan(2);
    await expect(open(truncatedPdf())).rejects.toThrow();
  });

  it('writes a 200-page document', async () => {
    expect((await open(writePdf(FIXTURES.long()))).numPages).toBe(200);
  });
});
