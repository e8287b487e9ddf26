/**
 * pdf.js, loaded on first use and shared by every viewer of the page: the
 * pending or finished load is kept, and the worker runs from a blob URL of
 * its script (the web view's file scheme does not start module workers from
 * the bundle's address).
 */
import type * as PdfJs from 'pdfjs-dist';
import { ensureReadableStreamIteration, workerScriptAsBlobUrl } from './core';

export type PdfLibrary = typeof PdfJs;

let loading: Promise<PdfLibrary> | null = null;

export function loadPdfLibrary(): Promise<PdfLibrary> {
  if (!loading) {
    loading = (async () => {
      // Before any document opens: text extraction iterates readable streams.
      ensureReadableStreamIteration();
      const [lib, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]);
      lib.GlobalWorkerOptions.workerSrc = await workerScriptAsBlobUrl(new URL(worker.default, globalThis.location?.href).href);
      return lib;
    })();
    // A failed load may be tried again by the next viewer.
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
