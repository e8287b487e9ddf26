import { FileSpreadsheet, FileText, FileTypeCorner, Image } from 'lucide-react';
import { fileTypeIcon } from '../records';

const ICONS = { 'file-text': FileText, image: Image, 'file-spreadsheet': FileSpreadsheet, 'file-type-corner': FileTypeCorner };

/** The icon drawn before a paper's name. */
export function FileIcon({ fileName, size }: { fileName: string; size: number }) {
  const Icon = ICONS[fileTypeIcon(fileName)];
  return <Icon size={size} style={{ flexShrink: 0, color: 'var(--text-muted)' }} aria-hidden />;
}
