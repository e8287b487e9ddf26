/** The three note exports: sections as one .docx, one page as .docx, one page for printing. */
import type { NotePage, NoteSection } from '../../db/types';
import { noteFileName, pageTitle, parseNoteContent } from './content';
import { buildDocxPackage } from './docx';
import { escapeHtml, noteDocToHtml } from './html';
import { saveDocxFile, saveNotesPrintHtml } from './save';
import { noteDocToWordml, WordNumbering, wordParagraph, wordRun } from './wordml';

export type ExportPage = Pick<NotePage, 'id' | 'title' | 'content'> & Partial<Pick<NotePage, 'section_id'>>;
export type ExportSection = Pick<NoteSection, 'id' | 'name'>;

export const DEFAULT_NOTES_FILE = 'Selvane_Notes.docx';

const exportedLine = (now: Date) => wordParagraph(wordRun(`Exported ${now.toLocaleDateString()}`, { color: '94A3B8', size: 20 }), { after: 240 });

/** The body of the sections document: a title, the date, then each section holding pages with those pages. */
export function notesSectionsWordml(sections: ExportSection[], pages: ExportPage[], numbering: WordNumbering, now = new Date()): string {
  let body = wordParagraph(wordRun('Notes', { bold: true, color: '92400E', size: 48 }), { after: 60 }) + exportedLine(now);
  for (const section of sections) {
    const own = pages.filter((p) => p.section_id === section.id);
    if (own.length === 0) continue;
    body += wordParagraph(wordRun(section.name, { bold: true, color: 'D97706', size: 36 }), {
      before: 240,
      after: 120,
      border: { size: 8, color: 'F59E0B' },
    });
    for (const page of own) {
      body += wordParagraph(wordRun(pageTitle(page.title), { bold: true, size: 28 }), { before: 160, after: 60 });
      body += noteDocToWordml(parseNoteContent(page.content), numbering);
    }
  }
  return body;
}

/** The sections, each with its pages among `pages`, as one Word document; false when the save was cancelled. */
export function exportNotesDocx(sections: ExportSection[], pages: ExportPage[], fileName = DEFAULT_NOTES_FILE): Promise<boolean> {
  const numbering = new WordNumbering();
  return saveDocxFile(buildDocxPackage(notesSectionsWordml(sections, pages, numbering), numbering), fileName);
}

/** One page as the bytes of a Word document. */
export function noteDocxBytes(page: ExportPage, now = new Date()): Uint8Array {
  const numbering = new WordNumbering();
  const body =
    wordParagraph(wordRun(pageTitle(page.title), { bold: true, color: '92400E', size: 44 }), { after: 60 }) +
    exportedLine(now) +
    noteDocToWordml(parseNoteContent(page.content), numbering);
  return buildDocxPackage(body, numbering);
}

export function exportNoteDocx(page: ExportPage, fileName?: string): Promise<boolean> {
  return saveDocxFile(noteDocxBytes(page), fileName ?? noteFileName(page.title, 'docx'));
}

const PRINT_STYLE = [
  "body{font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;font-size:13px;line-height:1.7;color:#111;padding:24px 40px;}",
  '@media print{body{padding:0.5in;}}',
  'h1{font-size:1.5em;}h2{font-size:1.25em;}h3{font-size:1.1em;}',
  'ul,ol{padding-left:1.4em;}',
  'hr{border:0;border-top:1px solid #e5e7eb;}',
  'p{margin:4px 0;}',
  '.note-title{color:#92400e;font-size:22px;}',
  '.note-exported{font-size:11px;color:#94a3b8;}',
].join('');

/** The printable HTML page of a note. */
export function notePrintHtml(page: ExportPage, now = new Date()): string {
  const title = escapeHtml(pageTitle(page.title));
  return (
    `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>${title}</title><style>${PRINT_STYLE}</style></head><body>` +
    `<h1 class="note-title">${title}</h1><p class="note-exported">Exported ${escapeHtml(now.toLocaleDateString())}</p>` +
    `${noteDocToHtml(parseNoteContent(page.content))}</body></html>`
  );
}

export function exportNotePdf(page: ExportPage, fileName?: string): Promise<boolean> {
  return saveNotesPrintHtml(notePrintHtml(page), fileName ?? noteFileName(page.title, 'pdf'));
}
