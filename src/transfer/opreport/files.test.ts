// Reading an uploaded report: plain text as UTF-8, a .docx through mammoth's
// raw text (a file made by the project's Word fixture writer), and a file
// that is no Word package refused.
import { describe, expect, it } from 'vitest';

const blob = (bytes: Uint8Array) => new Blob([new Uint8Array(bytes)]);
import { makeDocx } from '../../../e2e/fixtures/wordFixtures';
import { OP_REPORT_TEXT, opReportBlocks, REPORT_PATIENT } from '../../../e2e/fixtures/opReportFixtures';
import { extractDocxText, isPdfFileName, isWordFileName, readFileAsText } from './files';
import { parseOperativeReport } from './parse';
import { redactPatientIdentifiers } from './redact';

describe('uploaded files', () => {
  it('a text file is decoded as UTF-8', async () => {
    expect(await readFileAsText(blob(Buffer.from('Tourniquet × 2 — café', 'utf8')))).toBe('Tourniquet × 2 — café');
  });

  it('a .docx gives its paragraphs as lines, which parse like the pasted report', async () => {
    const docx = await makeDocx(opReportBlocks());
    const text = await extractDocxText(blob(docx));
    expect(text).toContain('IMPLANTS: Femoral component size 5; Tibial baseplate size 4; Polyethylene insert 10 mm');
    const fromWord = parseOperativeReport(redactPatientIdentifiers(text));
    const pasted = parseOperativeReport(redactPatientIdentifiers(OP_REPORT_TEXT));
    expect(fromWord.steps).toEqual(pasted.steps);
    expect(fromWord.implants).toEqual(pasted.implants);
    expect([fromWord.selected_position, fromWord.detectedSurgeon]).toEqual(['Supine With Bump', 'Dr. Alan Roe']);
    expect(redactPatientIdentifiers(text)).not.toContain(REPORT_PATIENT.family);
  });

  it('a legacy Word or any other non-package file is refused by the .docx reading', async () => {
    await expect(extractDocxText(blob(Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0, 0, 0])))).rejects.toThrow();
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
});
