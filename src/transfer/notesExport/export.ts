/** The three note exports: sections as one .docx, one page as .docx, one page as PDF. */
import type { NotePage, NoteSection } from '../../db/types';
import { noteFileName, pageTitle, parseNoteContent } from './content';
import { buildDocxPackage } from './docx';
import { escapeHtml, noteDocToHtml } from './html';
import { loadNotePictures, readNotePicture, type NotePictures, type ReadPicture } from './pictures';
import { saveDocxFile, saveNotePdf } from './save';
import { noteDocToWordml, WordNumbering, wordParagraph, wordRun } from './wordml';
import { WordPictures } from './wordPictures';

export type ExportPage = Pick<NotePage, 'id' | 'title' | 'content'> & Partial<Pick<NotePage, 'section_id'>>;
export type ExportSection = Pick<NoteSection, 'id' | 'name'>;

export const DEFAULT_NOTES_FILE = 'Selvane_Notes.docx';

/** What an export did: whether a file was saved, and the pictures it could not take along (by name). */
export interface NoteExportResult {
  saved: boolean;
  leftOut: string[];
}

const exportedLine = (now: Date) => wordParagraph(wordRun(`Exported ${now.toLocaleDateString()}`, { color: '94A3B8', size: 20 }), { after: 240 });

/** The body of the sections document: a title, the date, then each section holding pages with those pages. */
export function notesSectionsWordml(sections: ExportSection[], pages: ExportPage[], numbering: WordNumbering, now = new Date(), pictures?: WordPictures): string {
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
      body += noteDocToWordml(parseNoteContent(page.content), numbering, pictures);
    }
  }
  return body;
}

/** The sentence that names the pictures an export had to leave out. */
export function leftOutMessage(leftOut: string[]): string {
  const names = leftOut.map((n) => `"${n}"`).join(', ');
  return leftOut.length === 1
    ? `The file was saved without the picture ${names}: it could not be read on this device or from the cloud.`
    : `The file was saved without ${leftOut.length} pictures (${names}): they could not be read on this device or from the cloud.`;
}

const exported = (sections: ExportSection[], pages: ExportPage[]) => pages.filter((p) => sections.some((s) => s.id === p.section_id));

/** The sections, each with its pages among `pages`, as one Word document with their pictures; `saved` false when the save was cancelled. */
export async function exportNotesDocx(
  sections: ExportSection[],
  pages: ExportPage[],
  fileName = DEFAULT_NOTES_FILE,
  readPicture: ReadPicture = readNotePicture,
): Promise<NoteExportResult> {
  const found = await loadNotePictures(exported(sections, pages).map((p) => parseNoteContent(p.content)), readPicture);
  const numbering = new WordNumbering();
  const pictures = new WordPictures(found);
  const body = notesSectionsWordml(sections, pages, numbering, new Date(), pictures);
  return { saved: await saveDocxFile(buildDocxPackage(body, numbering, pictures), fileName), leftOut: found.leftOut };
}

/** One page as the bytes of a Word document, with the pictures given. */
export function noteDocxBytes(page: ExportPage, now = new Date(), found?: NotePictures): Uint8Array {
  const numbering = new WordNumbering();
  const pictures = found ? new WordPictures(found) : undefined;
  const body =
    wordParagraph(wordRun(pageTitle(page.title), { bold: true, color: '92400E', size: 44 }), { after: 60 }) +
    exportedLine(now) +
    noteDocToWordml(parseNoteContent(page.content), numbering, pictures);
  return buildDocxPackage(body, numbering, pictures);
}

export async function exportNoteDocx(page: ExportPage, fileName?: string, readPicture: ReadPicture = readNotePicture): Promise<NoteExportResult> {
  const found = await loadNotePictures([parseNoteContent(page.content)], readPicture);
  return { saved: await saveDocxFile(noteDocxBytes(page, new Date(), found), fileName ?? noteFileName(page.title, 'docx')), leftOut: found.leftOut };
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

/** The page loads nothing: its pictures are inline, its style its own. */
const PRINT_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

/** The printable HTML page of a note, with the pictures given. */
export function notePrintHtml(page: ExportPage, now = new Date(), pictures?: NotePictures): string {
  const title = escapeHtml(pageTitle(page.title));
  return (
    `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta http-equiv="Content-Security-Policy" content="${PRINT_POLICY}">` +
    `<title>${title}</title><style>${PRINT_STYLE}</style></head><body>` +
    `<h1 class="note-title">${title}</h1><p class="note-exported">Exported ${escapeHtml(now.toLocaleDateString())}</p>` +
    `${noteDocToHtml(parseNoteContent(page.content), pictures)}</body></html>`
  );
}

/** One page as a PDF file (inside the shell) or a print window (in a browser). */
export async function exportNotePdf(page: ExportPage, fileName?: string, readPicture: ReadPicture = readNotePicture): Promise<NoteExportResult> {
  const found = await loadNotePictures([parseNoteContent(page.content)], readPicture);
  return { saved: await saveNotePdf(notePrintHtml(page, new Date(), found), fileName ?? noteFileName(page.title, 'pdf')), leftOut: found.leftOut };
}
