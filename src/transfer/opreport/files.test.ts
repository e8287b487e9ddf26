// Reading an uploaded report before redaction: plain text as UTF-8, a .docx
// through mammoth's raw text once it passed the inflation limits, a PDF through
// pdf.js, a legacy .doc through the .doc reader (files made by the project's
// fixture writers), RTF converted, and any other file refused with a sentence.
import { describe, expect, it } from 'vitest';
import { makeDocx } from '../../../e2e/fixtures/wordFixtures';
import { OP_REPORT_TEXT, opReportBlocks, REPORT_PATIENT } from '../../../e2e/fixtures/opReportFixtures';
import { createRequire } from 'node:module';
import JSZip from 'jszip';
import { writePdf } from '../../../e2e/fixtures/pdfFixtures';
import { makeLegacyDoc } from '../../../e2e/fixtures/wordFixtures';
import type { PdfLibrary } from '../../media/pdf/library';
import { checkDocxBytes, DOCX_TOO_LARGE, type DocxWorkerLike } from '../../media/word/docxGuard';
import type { WorkerLike } from '../../media/word/legacyDoc';
import { extractLegacyDocText } from '../../media/word/legacyDocExtract';
import { extractDocxText, isPdfFileName, isWordFileName, readFileAsText, UNSUPPORTED_FILE } from './files';
import { rtfToText } from './rtf';

const blob = (bytes: Uint8Array) => new Blob([new Uint8Array(bytes)]);
import { parseOperativeReport } from './parse';
import { redactPatientIdentifiers } from './redact';

describe('uploaded files', () => {
  it('a text file is decoded as UTF-8', async () => {
    expect(await readFileAsText(blob(Buffer.from('Tourniquet × 2 — café', 'utf8')))).toBe('Tourniquet × 2 — café');
  });

  it('a .docx gives its paragraphs as lines, which parse like the pasted report', async () => {
    const docx = await makeDocx(opReportBlocks());
    const text = await extractDocxText(blob(docx), { startWorker: inProcessGuard });
    expect(text).toContain('IMPLANTS: Femoral component size 5; Tibial baseplate size 4; Polyethylene insert 10 mm');
    const fromWord = parseOperativeReport(await redactPatientIdentifiers(text));
    const pasted = parseOperativeReport(await redactPatientIdentifiers(OP_REPORT_TEXT));
    expect(fromWord.steps).toEqual(pasted.steps);
    expect(fromWord.implants).toEqual(pasted.implants);
    expect(fromWord.selected_position).toBe('Supine With Bump');
    expect(await redactPatientIdentifiers(text)).not.toContain(REPORT_PATIENT.family);
  });

  it('a legacy Word or any other non-package file is refused by the .docx reading', async () => {
    await expect(extractDocxText(blob(Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0, 0, 0])), { startWorker: inProcessGuard })).rejects.toThrow();
  });

  it.each([
    ['report.docx', true, false],
    ['REPORT.DOC', true, false],
    ['scan.pdf', false, true],
    ['notes.txt', false, false],
    ['notes.rtf', false, false],
  ])('%s: word %s, pdf %s', (name, word, pdf) => {
    expect([isWordFileName(name), isPdfFileName(name)]).toEqual([word, pdf]);
  });

  it('a PDF gives its text through pdf.js, line by line, not its bytes', async () => {
    const pdf = writePdf({ pages: [{ lines: ['Procedure: Right carpal tunnel release.', 'Surgeon: Dr. Ambrose Kittredge'] }, { lines: ['Forearm tourniquet was inflated.'] }] });
    const text = await readFileAsText(blob(pdf), 'report.pdf', { loadPdf: legacyPdfJs });
    expect(text).toBe('Procedure: Right carpal tunnel release.\nSurgeon: Dr. Ambrose Kittredge\n\nForearm tourniquet was inflated.');
  });

  it('a legacy .doc goes through the .doc reader', async () => {
    const doc = makeLegacyDoc('Procedure: Left hip hemiarthroplasty\nNo tourniquet was used.\n');
    const text = await readFileAsText(blob(doc), 'report.DOC', { doc: { startWorker: inProcessDocReader } });
    expect(text.trim().split(/\n+/)).toEqual(['Procedure: Left hip hemiarthroplasty', 'No tourniquet was used.']);
  }, 180_000);

  it('an RTF file becomes its text', async () => {
    const rtf = String.raw`{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}{\*\generator Writer;}\f0 Patient: Zo\'eb \u197?kesson\par Tourniquet \endash  none\tab ok\par\pard {\b Plan:} WBAT\par}`;
    expect(await readFileAsText(blob(Buffer.from(rtf, 'latin1')), 'op.rtf')).toBe('Patient: Zoë Åkesson\nTourniquet – none\tok\nPlan: WBAT');
    expect(rtfToText(String.raw`{\rtf1 a\{b\}\\c}`)).toBe('a{b}\\c');
  });

  it.each(['scan.png', 'report.odt', 'archive.zip'])('%s is refused with a sentence', async (name) => {
    await expect(readFileAsText(blob(Buffer.from('x')), name)).rejects.toThrow(UNSUPPORTED_FILE);
  });
});

describe('a .docx that inflates past the limits', () => {
  it('a 105 MiB document part packed into a few hundred kilobytes is refused before mammoth reads it', async () => {
    const docx = await makeDocx(opReportBlocks());
    const zip = await JSZip.loadAsync(docx);
    const body = '<w:p><w:r><w:t>a</w:t></w:r></w:p>'.repeat(Math.ceil((105 * 1024 * 1024) / 35));
    zip.file('word/document.xml', `<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`);
    const bomb = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 9 } });
    expect(bomb.byteLength).toBeLessThan(1024 * 1024);
    await expect(checkDocxBytes(bomb)).rejects.toThrow(DOCX_TOO_LARGE);
    await expect(readFileAsText(blob(bomb), 'bomb.docx', { docx: { startWorker: inProcessGuard } })).rejects.toThrow(DOCX_TOO_LARGE);
  }, 60_000);

  it('an element flood under the byte limit is refused too, and an ordinary file passes', async () => {
    const zip = new JSZip();
    zip.file('word/document.xml', '<a/>'.repeat(40));
    await expect(checkDocxBytes(await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }), { maxEntries: 10, maxXmlBytes: 1e6, maxTotalBytes: 1e6, maxElements: 20 })).rejects.toThrow(
      DOCX_TOO_LARGE,
    );
    await expect(checkDocxBytes(new Uint8Array(await makeDocx(opReportBlocks())))).resolves.toBeUndefined();
  });
});

/** The page's guard worker, run in this process. */
function inProcessGuard(): DocxWorkerLike {
  const w: DocxWorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage(message) {
      const { bytes } = message as { bytes: Uint8Array };
      checkDocxBytes(bytes).then(
        () => w.onmessage?.({ data: { ok: true } }),
        (e: Error) => w.onmessage?.({ data: { ok: false, error: e.message } }),
      );
    },
    terminate() {},
  };
  return w;
}

/** The page's .doc worker, run in this process. */
function inProcessDocReader(): WorkerLike {
  const w: WorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage(message) {
      const { bytes } = message as { bytes: Uint8Array };
      extractLegacyDocText(bytes).then(
        (text) => w.onmessage?.({ data: { ok: true, text } }),
        (e: Error) => w.onmessage?.({ data: { ok: false, error: e.message } }),
      );
    },
    terminate() {},
  };
  return w;
}

async function legacyPdfJs(): Promise<PdfLibrary> {
  const lib = (await import('pdfjs-dist/legacy/build/pdf.mjs')) as unknown as PdfLibrary;
  lib.GlobalWorkerOptions.workerSrc = createRequire(import.meta.url).resolve('pdfjs-dist/legacy/build/pdf.worker.mjs');
  return lib;
}
