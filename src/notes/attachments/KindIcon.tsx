import { File as FileIcon, FileText } from 'lucide-react';
import { fileKind } from '../../db';

/** The icon of a file's kind: PDF, Word, or any other file. */
export function KindIcon({ fileName, size = 16 }: { fileName: string; size?: number }) {
  const kind = fileKind(fileName);
  if (kind === 'pdf') return <FileText size={size} color="#dc2626" aria-hidden="true" />;
  if (kind === 'word') return <FileText size={size} color="#2563eb" aria-hidden="true" />;
  return <FileIcon size={size} color="#64748b" aria-hidden="true" />;
}
