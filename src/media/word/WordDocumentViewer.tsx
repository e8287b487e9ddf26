/**
 * The Word document viewer. For now it offers the file by name only; the
 * rendering viewer replaces this module without changing its props.
 */
export interface WordDocumentViewerProps {
  filePath: string;
  mediaId?: number | string | null;
  fileName?: string;
}

export function WordDocumentViewer({ filePath, fileName }: WordDocumentViewerProps) {
  const name = fileName || filePath.split(/[\\/]/).pop() || 'document.docx';
  return <div className="doc-viewer-placeholder" role="document" aria-label={name}>{name}</div>;
}

export default WordDocumentViewer;
