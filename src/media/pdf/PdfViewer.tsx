/**
 * The PDF viewer. For now it offers the file by name only; the rendering
 * viewer replaces this module without changing its props.
 */
export interface PdfViewerProps {
  filePath: string;
  mediaId?: number | string | null;
}

export function PdfViewer({ filePath }: PdfViewerProps) {
  const name = filePath.split(/[\\/]/).pop() || 'document.pdf';
  return <div className="doc-viewer-placeholder" role="document" aria-label={name}>{name}</div>;
}

export default PdfViewer;
