/**
 * Opening a PDF for the viewer: every page rendered once to a JPEG picture,
 * the text of the pages that carry enough of it, and the outline with its
 * pages resolved. The document is closed again once read: the viewer keeps
 * only pictures and text.
 */
import type { PageViewport, PDFDocumentProxy, PDFPageProxy } from 'pdfjs-dist';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';
import { countTextChars, pdfAssetUrls, PDF_JPEG_QUALITY, PDF_RENDER_SCALE, PDF_TEXT_LAYER_MIN_CHARS, resolveOutline, scaleWithinCanvasLimit, type PdfOutlineEntry } from './core';
import type { PdfLibrary } from './library';

const TAG = '[Selvane]';

export interface PdfPageText {
  textContent: TextContent;
  /** The page's viewport at the render scale; the text layer is laid out in it. */
  viewport: PageViewport;
}

export interface PdfPagePicture {
  /** A JPEG data URL; null when the page could not be drawn. */
  url: string | null;
  /** The page's size at the render scale (the picture itself may be smaller for a huge page). */
  width: number;
  height: number;
}

export interface LoadedPdf {
  pages: PdfPagePicture[];
  /** Page 1's size at the render scale: every page is shown at the width it gives. */
  base: { width: number; height: number };
  text: (PdfPageText | null)[];
  outline: PdfOutlineEntry[];
}

export class PageRenderError extends Error {}

/** An empty picture: what WebKitGTK answers for a canvas above its limits instead of failing. */
const EMPTY_CANVAS_URL = 'data:,';

/**
 * Draws one page to a JPEG data URL. A page too large for a canvas at the
 * render scale is drawn at the largest scale that fits; the web view's
 * empty answer is a failure rather than a blank page.
 */
async function renderPage(page: PDFPageProxy): Promise<string> {
  const natural = page.getViewport({ scale: 1 });
  const scale = scaleWithinCanvasLimit(natural.width, natural.height, PDF_RENDER_SCALE);
  const viewport = page.getViewport({ scale });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  try {
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new PageRenderError(`Page ${page.pageNumber} could not be drawn.`);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    await page.render({ canvasContext: ctx, canvas, viewport }).promise;
    const url = canvas.toDataURL('image/jpeg', PDF_JPEG_QUALITY);
    if (!url || url === EMPTY_CANVAS_URL) throw new PageRenderError(`Page ${page.pageNumber} is too large to be drawn.`);
    return url;
  } finally {
    // Free the canvas memory at once rather than at the next collection.
    canvas.width = 0;
    canvas.height = 0;
  }
}

async function readPageText(page: PDFPageProxy): Promise<PdfPageText | null> {
  try {
    const textContent = await page.getTextContent();
    if (countTextChars(textContent.items as { str?: string }[]) < PDF_TEXT_LAYER_MIN_CHARS) return null;
    return { textContent, viewport: page.getViewport({ scale: PDF_RENDER_SCALE }) };
  } catch {
    console.warn(TAG, `Text extraction failed on page ${page.pageNumber}, continuing without a text layer for it`);
    return null;
  }
}

async function readOutline(doc: PDFDocumentProxy): Promise<PdfOutlineEntry[]> {
  try {
    const items = await doc.getOutline();
    return items && items.length > 0 ? await resolveOutline(doc, items) : [];
  } catch {
    return [];
  }
}

export interface LoadPdfOptions {
  /** Asked between pages: a superseded load stops early. */
  cancelled?: () => boolean;
}

export class LoadCancelled extends Error {}

/** Opens the bytes (embedded scripts never run) and reads every page. */
export async function loadPdf(lib: PdfLibrary, bytes: Uint8Array, { cancelled = () => false }: LoadPdfOptions = {}): Promise<LoadedPdf> {
  const task = lib.getDocument({ data: bytes, isEvalSupported: false, ...pdfAssetUrls() } as Parameters<PdfLibrary['getDocument']>[0]);
  try {
    const doc = await task.promise;
    const pages: PdfPagePicture[] = [];
    const text: (PdfPageText | null)[] = [];
    let base = { width: 0, height: 0 };
    for (let n = 1; n <= doc.numPages; n++) {
      if (cancelled()) throw new LoadCancelled();
      const page = await doc.getPage(n);
      const size = page.getViewport({ scale: PDF_RENDER_SCALE });
      if (n === 1) base = { width: size.width, height: size.height };
      let url: string | null = null;
      try {
        url = await renderPage(page);
      } catch (e) {
        // One page that cannot be drawn is shown as such; the others still open.
        if (!(e instanceof PageRenderError)) throw e;
        console.warn(TAG, e.message);
      }
      pages.push({ url, width: size.width, height: size.height });
      text.push(await readPageText(page));
      page.cleanup();
    }
    const outline = await readOutline(doc);
    return { pages, base, text, outline };
  } finally {
    void task.destroy();
  }
}
