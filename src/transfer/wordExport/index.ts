export { WordExportDialog, EXPORTED_MS } from './WordExportDialog';
export { buildWordHtml, type ExportPicture, type WordExportInput } from './wordHtml';
export { collectExportImages, mediaToDataLink, pictureCaption } from './images';
export { saveWordDocument, WORD_MIME } from './save';
export { readWordExportInput, wordExportFileName } from './exportWord';
export { WORD_EXPORT_SECTIONS, ALL_WORD_EXPORT_SECTIONS, type WordExportSectionKey } from './sections';
