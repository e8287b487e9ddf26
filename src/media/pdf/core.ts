/**
 * The parts of the PDF viewer that hold no screen: layouts, zoom, stored
 * preferences, find, the outline, the canvas limits of the web view, and
 * loading pdf.js with its worker and data files.
 */
import { getBrowserStorage } from '../../db';

export const PDF_RENDER_SCALE = 2;
export const PDF_JPEG_QUALITY = 0.92;
export const PDF_MIN_ZOOM = 0.25;
export const PDF_MAX_ZOOM = 4;
export const PDF_ZOOM_STEP = 1.2;
export const PDF_FIT_MARGIN = 40;
export const PDF_SPREAD_GAP = 16;
export const PDF_CONTINUOUS_GAP = 24;
export const PDF_TEXT_LAYER_MIN_CHARS = 80;
export const PDF_PREFS_KEY = 'brisdel_pdf_viewer_prefs';
export { NO_COPY_MESSAGE } from '../documentSource';

/** WebKitGTK's canvas limits: above them a canvas silently draws nothing ("data:,"). */
export const CANVAS_MAX_SIDE = 16_384;
export const CANVAS_MAX_PIXELS = 2 ** 25;

export type PdfLayoutMode = 'single' | 'continuous' | 'twoPage' | 'book';
export const PDF_LAYOUT_MODES: readonly PdfLayoutMode[] = ['single', 'continuous', 'twoPage', 'book'];
export type PdfFitMode = 'width' | 'window' | null;

export interface PdfViewerPrefs {
  layoutMode: PdfLayoutMode;
  zoom: number;
  /** Fitting to the width or the window, or none (the stored zoom applies). */
  fit: PdfFitMode;
}

/** A document opens fitted to the width, so no page margin fills the view. */
export const DEFAULT_PDF_PREFS: Readonly<PdfViewerPrefs> = Object.freeze({ layoutMode: 'single', zoom: 1, fit: 'width' });

const FIT_MODES: readonly PdfFitMode[] = ['width', 'window', null];

// ---- spreads and navigation

/** The spreads (lists of page numbers) of a document in a layout. */
export function buildSpreads(pageCount: number, layoutMode: PdfLayoutMode): number[][] {
  const n = Math.max(0, Math.floor(pageCount));
  const spreads: number[][] = [];
  if (layoutMode === 'book') {
    if (n === 0) return spreads;
    spreads.push([1]);
    for (let p = 2; p <= n; p += 2) spreads.push(p + 1 <= n ? [p, p + 1] : [p]);
    return spreads;
  }
  if (layoutMode === 'twoPage') {
    for (let p = 1; p <= n; p += 2) spreads.push(p + 1 <= n ? [p, p + 1] : [p]);
    return spreads;
  }
  for (let p = 1; p <= n; p++) spreads.push([p]);
  return spreads;
}

export const isSpreadMode = (mode: PdfLayoutMode) => mode === 'twoPage' || mode === 'book';

/** The index of the spread holding the page (0 when none does). */
export function spreadIndexOf(spreads: number[][], page: number): number {
  const i = spreads.findIndex((s) => s.includes(page));
  return i < 0 ? 0 : i;
}

export function currentSpread(spreads: number[][], page: number): number[] {
  return spreads[spreadIndexOf(spreads, page)] ?? [1];
}

export interface PageMoves {
  previous: number | null;
  next: number | null;
}

/** Where Previous and Next go from a page (null: the button is disabled). */
export function pageMoves(pageCount: number, mode: PdfLayoutMode, page: number): PageMoves {
  if (isSpreadMode(mode)) {
    const spreads = buildSpreads(pageCount, mode);
    const i = spreadIndexOf(spreads, page);
    return { previous: i > 0 ? spreads[i - 1][0] : null, next: i < spreads.length - 1 ? spreads[i + 1][0] : null };
  }
  return { previous: page > 1 ? page - 1 : null, next: page < pageCount ? page + 1 : null };
}

export const clampPage = (page: number, pageCount: number) => Math.min(Math.max(1, Math.round(page) || 1), Math.max(1, pageCount));

// ---- zoom

export const clampZoom = (z: number) => Math.min(PDF_MAX_ZOOM, Math.max(PDF_MIN_ZOOM, z));

export interface ZoomInput {
  zoom: number;
  fit: PdfFitMode;
  /** Width and height of page 1 at the render scale; null before the document loads. */
  base: { width: number; height: number } | null;
  area: { width: number; height: number };
  /** Pages in the current spread in spread mode, else 1. */
  spreadPages: number;
}

export function effectiveZoom({ zoom, fit, base, area, spreadPages }: ZoomInput): number {
  if (!base || !fit) return zoom;
  const k = Math.max(1, spreadPages);
  const w = area.width - PDF_FIT_MARGIN - (k > 1 ? PDF_SPREAD_GAP : 0);
  const h = area.height - PDF_FIT_MARGIN;
  if (fit === 'width' && w > 0) return w / (base.width * k);
  if (fit === 'window' && w > 0 && h > 0) return Math.min(w / (base.width * k), h / base.height);
  return zoom;
}

/** The stored zoom after Zoom in (direction 1) or out (-1): from the shown zoom when fitting; fit mode ends. */
export function steppedZoom(input: ZoomInput, direction: 1 | -1): number {
  const start = input.fit ? effectiveZoom(input) : input.zoom;
  return clampZoom(direction > 0 ? start * PDF_ZOOM_STEP : start / PDF_ZOOM_STEP);
}

export const zoomLabel = (z: number) => `${Math.round(z * 100)}%`;

// ---- stored preferences

/** The stored preferences merged over the defaults; unreadable or unfit values give the defaults. */
export function readPdfPrefs(): PdfViewerPrefs {
  try {
    const raw = getBrowserStorage()?.getItem(PDF_PREFS_KEY);
    if (!raw) return { ...DEFAULT_PDF_PREFS };
    const stored: unknown = JSON.parse(raw);
    if (!stored || typeof stored !== 'object') return { ...DEFAULT_PDF_PREFS };
    const s = stored as Partial<Record<keyof PdfViewerPrefs, unknown>>;
    const zoom = typeof s.zoom === 'number' && Number.isFinite(s.zoom) ? clampZoom(s.zoom) : DEFAULT_PDF_PREFS.zoom;
    // Preferences stored before fitting was kept: a zoom the user chose (not 100 %) says not to fit.
    const fit = 'fit' in s ? (FIT_MODES.includes(s.fit as PdfFitMode) ? (s.fit as PdfFitMode) : DEFAULT_PDF_PREFS.fit) : zoom !== 1 ? null : DEFAULT_PDF_PREFS.fit;
    return {
      layoutMode: PDF_LAYOUT_MODES.includes(s.layoutMode as PdfLayoutMode) ? (s.layoutMode as PdfLayoutMode) : DEFAULT_PDF_PREFS.layoutMode,
      zoom,
      fit,
    };
  } catch {
    return { ...DEFAULT_PDF_PREFS };
  }
}

/** Writes the preferences merged with a change; a failed write is ignored. Answers the merged value. */
export function writePdfPrefs(current: PdfViewerPrefs, change: Partial<PdfViewerPrefs>): PdfViewerPrefs {
  const next = { ...current, ...change };
  try {
    getBrowserStorage()?.setItem(PDF_PREFS_KEY, JSON.stringify(next));
  } catch {
    // browser storage full or refused: the viewer keeps the value for this session
  }
  return next;
}

// ---- find

export interface TextItemLike {
  str?: string;
}

export interface FindMatch {
  page: number;
  /** Index of the text item holding the match's first character. */
  itemIndex: number;
}

/** The non-blank characters of a page's text items (a text layer needs PDF_TEXT_LAYER_MIN_CHARS). */
export function countTextChars(items: readonly TextItemLike[]): number {
  let n = 0;
  for (const it of items) n += (it.str ?? '').replace(/\s/g, '').length;
  return n;
}

/** The searchable text of each page: its items joined, lower-cased, with where each item starts. */
export interface FindIndexPage {
  lower: string;
  starts: number[];
}

export type FindIndex = ReadonlyArray<FindIndexPage | null>;

/** Built once per document, so a keystroke only searches. */
export function buildFindIndex(pages: ReadonlyArray<readonly TextItemLike[] | null>): FindIndex {
  return pages.map((items) => {
    if (!items || items.length === 0) return null;
    const starts: number[] = [];
    let text = '';
    for (const it of items) {
      starts.push(text.length);
      text += it.str ?? '';
    }
    return { lower: text.toLowerCase(), starts };
  });
}

/** The item holding a character: the last item starting at or before it. */
function itemAt(starts: readonly number[], at: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= at) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Every occurrence of the trimmed, lower-cased query in an index, in page order. */
export function searchFindIndex(index: FindIndex, query: string): FindMatch[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const matches: FindMatch[] = [];
  index.forEach((page, i) => {
    if (!page) return;
    for (let at = page.lower.indexOf(q); at >= 0; at = page.lower.indexOf(q, at + q.length)) matches.push({ page: i + 1, itemIndex: itemAt(page.starts, at) });
  });
  return matches;
}

/**
 * Every occurrence of the trimmed, lower-cased query in each page that has
 * text (`pages[i]` the items of page i + 1, null for none), in page order.
 */
export function findMatches(pages: ReadonlyArray<readonly TextItemLike[] | null>, query: string): FindMatch[] {
  return searchFindIndex(buildFindIndex(pages), query);
}

/** "<active + 1>/<count>", "0/0" for a query without matches, "" for an empty query. */
export function matchCountLabel(query: string, count: number, active: number): string {
  if (!query.trim()) return '';
  return count === 0 ? '0/0' : `${active + 1}/${count}`;
}

/** The next active index, with wrap-around. */
export const stepMatch = (active: number, count: number, direction: 1 | -1) => (count === 0 ? 0 : (active + direction + count) % count);

// ---- canvas limits

/**
 * The scale a page can be rendered at within the web view's canvas limits:
 * the wanted scale, lowered for a page whose canvas would exceed
 * CANVAS_MAX_SIDE on a side or CANVAS_MAX_PIXELS in area.
 */
export function scaleWithinCanvasLimit(width: number, height: number, wanted: number = PDF_RENDER_SCALE): number {
  if (!(width > 0) || !(height > 0)) return wanted;
  const bySide = CANVAS_MAX_SIDE / Math.max(width, height);
  const byArea = Math.sqrt(CANVAS_MAX_PIXELS / (width * height));
  // Floors of the canvas size must stay within the limits too: keep a small margin.
  return Math.min(wanted, bySide * 0.999, byArea * 0.999);
}

// ---- outline

export interface PdfOutlineEntry {
  title: string;
  pageNumber: number | null;
  items: PdfOutlineEntry[];
}

export interface OutlineItemLike {
  title?: string;
  dest?: unknown;
  items?: OutlineItemLike[];
}

export interface OutlineDocumentLike {
  getDestination(name: string): Promise<unknown[] | null>;
  getPageIndex(ref: unknown): Promise<number>;
}

async function destinationPage(doc: OutlineDocumentLike, dest: unknown): Promise<number | null> {
  try {
    const explicit = typeof dest === 'string' ? await doc.getDestination(dest) : dest;
    if (!Array.isArray(explicit) || explicit.length === 0) return null;
    const first: unknown = explicit[0];
    // A destination names its page by reference or, in some files, by index.
    const index = typeof first === 'number' ? first : await doc.getPageIndex(first);
    return Number.isInteger(index) && index >= 0 ? index + 1 : null;
  } catch {
    return null;
  }
}

/** The outline entries with their 1-based pages (null where a destination cannot be resolved). */
export async function resolveOutline(doc: OutlineDocumentLike, items: readonly OutlineItemLike[] | null | undefined): Promise<PdfOutlineEntry[]> {
  const out: PdfOutlineEntry[] = [];
  for (const item of items ?? []) {
    out.push({
      title: item.title ?? '',
      pageNumber: await destinationPage(doc, item.dest),
      items: await resolveOutline(doc, item.items),
    });
  }
  return out;
}

// ---- the web view's readable streams

type IterableStream = ReadableStream & { [Symbol.asyncIterator]?: () => AsyncIterator<unknown> };

/**
 * Gives readable streams asynchronous iteration where the web view lacks it
 * (WebKitGTK does; pdf.js's text extraction needs it): read chunks until
 * done, release the reader's lock at the end. Answers whether it was added.
 */
export function ensureReadableStreamIteration(proto: object | undefined = globalThis.ReadableStream?.prototype): boolean {
  if (!proto || typeof (proto as IterableStream)[Symbol.asyncIterator] === 'function') return false;
  Object.defineProperty(proto, Symbol.asyncIterator, {
    configurable: true,
    writable: true,
    value: async function* iterate(this: ReadableStream) {
      const reader = this.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return;
          yield value;
        }
      } finally {
        reader.releaseLock();
      }
    },
  });
  return true;
}

// ---- loading pdf.js

/** The worker script as a blob URL, or the URL unchanged when it cannot be fetched. */
export async function workerScriptAsBlobUrl(url: string, fetchImpl: typeof fetch = fetch): Promise<string> {
  try {
    const res = await fetchImpl(url);
    if (!res.ok) return url;
    const text = await res.text();
    return URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  } catch {
    return url;
  }
}

/** Where the page serves pdf.js's data files (copied into the build under /pdfjs/). */
export const PDFJS_ASSET_FOLDER = 'pdfjs';

/**
 * The absolute addresses of pdf.js's CMaps, standard fonts and wasm files: a
 * worker made from a blob URL resolves no relative address.
 */
export function pdfAssetUrls(base: string = globalThis.location?.href ?? 'http://localhost/') {
  const at = (folder: string) => new URL(`/${PDFJS_ASSET_FOLDER}/${folder}/`, base).href;
  return { cMapUrl: at('cmaps'), cMapPacked: true, standardFontDataUrl: at('standard_fonts'), wasmUrl: at('wasm') };
}
