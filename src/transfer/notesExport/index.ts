export { parseNoteContent, noteFileName, type NoteNode } from './content';
export { noteDocToHtml } from './html';
export { noteDocToWordml, WordNumbering, escapeXml } from './wordml';
export { buildDocxPackage, crc32, storedZip } from './docx';
export { saveDocxFile, saveNotePdf, DOCX_MIME } from './save';
export { exportNotesDocx, exportNoteDocx, exportNotePdf, noteDocxBytes, notePrintHtml, notesSectionsWordml, DEFAULT_NOTES_FILE } from './export';
export type { ExportPage, ExportSection, NoteExportResult } from './export';
export { NotesExportDialog } from './NotesExportDialog';
