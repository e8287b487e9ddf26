/**
 * The text of an uploaded report, before any redaction: plain text as UTF-8,
 * a PDF's text through the app's pdf.js, a legacy .doc through the app's .doc
 * reader (in its worker), a .docx through mammoth's raw text once the package
 * passed the inflation limits, and RTF converted to text. Any other file is
 * refused with a sentence.
 */
import { loadMammoth } from '../../media/word/convert';
import { guardDocx, type DocxGuardOptions } from '../../media/word/docxGuard';
import { legacyDocText, type LegacyDocOptions } from '../../media/word/legacyDoc';
import type { PdfLibrary } from '../../media/pdf/library';
import { rtfToText } from './rtf';

interface RawTextReader {
  extractRawText(input: { arrayBuffer: ArrayBuffer; buffer: ArrayBuffer }): Promise<{ value: string }>;
}

export const UNSUPPORTED_FILE = 'This file type cannot be imported. Upload a .txt, .pdf, .doc, .docx or .rtf file, or paste the report text.';
export const PDF_WITHOUT_TEXT = 'This PDF has no text to read (it may be a scan). Please paste the report text instead.';

export interface ReadFileOptions {
  /** pdf.js, when not the page's own (tests). */
  loadPdf?: () => Promise<PdfLibrary>;
  docx?: DocxGuardOptions;
  doc?: LegacyDocOptions;
}

const kindOf = (name: string): 'text' | 'pdf' | 'doc' | 'docx' | 'rtf' | null => {
  const ext = /\.([a-z0-9]+)$/i.exec(name)?.[1]?.toLowerCase() ?? '';
  if (ext === 'txt' || ext === 'text' || ext === 'md' || ext === '') return 'text';
  if (ext === 'pdf' || ext === 'doc' || ext === 'docx' || ext === 'rtf') return ext;
  return null;
};

const bytesOf = async (file: Blob) => new Uint8Array(await file.arrayBuffer());

/** The report text of an uploaded file of the named kind; rejects with a sentence for a file that cannot be read. */
export async function readFileAsText(file: Blob, name = '', opts: ReadFileOptions = {}): Promise<string> {
  const kind = kindOf(name);
  if (!kind) throw new Error(UNSUPPORTED_FILE);
  if (kind === 'pdf') return extractPdfText(await bytesOf(file), opts.loadPdf);
  if (kind === 'doc') return (await legacyDocText(await bytesOf(file), opts.doc)).replace(/\r\n?/g, '\n');
  if (kind === 'docx') return extractDocxText(file, opts.docx);
  const text = new TextDecoder('utf-8').decode(await file.arrayBuffer());
  if (kind === 'rtf' || /^\s*\{\\rtf/.test(text)) return rtfToText(text);
  return text;
}

export async function extractDocxText(file: Blob, guard: DocxGuardOptions = {}): Promise<string> {
  const bytes = await file.arrayBuffer();
  await guardDocx(new Uint8Array(bytes), guard);
  const mammoth = (await loadMammoth()) as unknown as RawTextReader;
  // mammoth's page build reads `arrayBuffer`, its Node build `buffer` (tests); both take the bytes as they are.
  const { value } = await mammoth.extractRawText({ arrayBuffer: bytes, buffer: bytes });
  return value;
}

interface TextItem {
  str?: string;
  hasEOL?: boolean;
  transform?: number[];
}

/** The text of every page, lines kept: an item that ends a line, or one that starts lower on the page, begins a new line. */
export async function extractPdfText(bytes: Uint8Array, load?: () => Promise<PdfLibrary>): Promise<string> {
  const lib = await (load ?? (await import('../../media/pdf/library')).loadPdfLibrary)();
  const { pdfAssetUrls } = await import('../../media/pdf/core');
  const task = lib.getDocument({ data: bytes, isEvalSupported: false, ...pdfAssetUrls() } as Parameters<PdfLibrary['getDocument']>[0]);
  const doc = await task.promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const content = await page.getTextContent();
      let line = '';
      const lines: string[] = [];
      let lastY: number | null = null;
      for (const item of content.items as TextItem[]) {
        if (typeof item.str !== 'string') continue;
        const y = item.transform?.[5] ?? null;
        if (lastY !== null && y !== null && Math.abs(y - lastY) > 2 && line) {
          lines.push(line);
          line = '';
        }
        line += item.str;
        if (y !== null) lastY = y;
        if (item.hasEOL) {
          lines.push(line);
          line = '';
        }
      }
      if (line) lines.push(line);
      pages.push(lines.map((l) => l.replace(/[ \t]+$/, '')).join('\n'));
      page.cleanup();
    }
    const text = pages.join('\n\n').trim();
    if (!text) throw new Error(PDF_WITHOUT_TEXT);
    return text;
  } finally {
    await task.destroy();
  }
}

export const isWordFileName = (name: string): boolean => /\.docx?$/i.test(name);
export const isPdfFileName = (name: string): boolean => /\.pdf$/i.test(name);
