import { FileText, Film, FolderOpen, Image, Presentation, type LucideProps } from 'lucide-react';
import type { CSSProperties } from 'react';
import { fileKind } from '../../db';

export interface MediaFileIconProps {
  fileName: string | null | undefined;
  size?: number;
  style?: CSSProperties;
}

/** The word-processor page: a text page with its ruled lines in blue. */
function WordPage(props: LucideProps) {
  return <FileText {...props} color="#2563eb" />;
}

const ICONS: Record<string, (props: LucideProps) => React.ReactNode> = {
  image: (p) => <Image {...p} />,
  pdf: (p) => <FileText {...p} color="#dc2626" />,
  video: (p) => <Film {...p} />,
  word: WordPage,
  presentation: (p) => <Presentation {...p} />,
};

/** The icon of a file by the kind of its name. */
export function MediaFileIcon({ fileName, size = 18, style }: MediaFileIconProps) {
  const draw = ICONS[fileKind(fileName)] ?? ((p: LucideProps) => <FolderOpen {...p} />);
  return <span className="media-file-icon" style={{ display: 'inline-flex', flex: 'none', ...style }}>{draw({ size, 'aria-hidden': true })}</span>;
}
