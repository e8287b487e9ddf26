/** One paper of the library views: icon, name (opening the viewer), date, and its buttons; the inline preview under it. */
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { downloadStoredFile, openStoredFile, viewerKind } from '../files';
import type { MediaItem } from '../records';
import { FileIcon } from './FileIcon';
import { cssRule, useStyleRules } from '../../ui/styleRules';
import { evidenceLibraryStyles as S } from './styles';

// One formatter for every row: building one per call is what made long lists slow to draw.
const PAPER_DATE = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

/** "Mar 5, 2024"; empty without a date. */
export function paperDate(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  const d = new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(createdAt) ? createdAt : `${createdAt.replace(' ', 'T')}Z`);
  return Number.isNaN(d.getTime()) ? '' : PAPER_DATE.format(d);
}

const NAME = { fontSize: 13, fontWeight: 600, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' } as const;
const ROW_RULES = [
  cssRule('.evidence-paper-row', S.paperRow),
  cssRule('.evidence-paper-name', NAME),
  cssRule('.evidence-paper-date', { fontSize: 11, color: 'var(--text-muted)' }),
  cssRule('.evidence-paper-preview', S.previewBtn),
  cssRule('.evidence-paper-stop', S.stopPreviewBtn),
  cssRule('.evidence-paper-download', S.downloadBtn),
  cssRule('.evidence-paper-open', S.openBtn),
  cssRule('.evidence-paper-remove', S.iconBtnDanger),
].join('\n');

/** Whether the paper gets a viewer and has a copy to show in it. */
export const isViewable = (p: MediaItem) => viewerKind(p.file_name) !== 'other' && Boolean(p.file_path || p.storage_path);

export interface PaperRowProps {
  paper: MediaItem;
  previewOpen: boolean;
  onTogglePreview: () => void;
  onOpenViewer: () => void;
  onRemove: () => void;
}

const LINK_COLOR = { color: 'var(--accent-text)', cursor: 'pointer' } as const;
const TEXT_COLOR = { color: 'var(--text-primary)', cursor: 'default' } as const;

export function PaperRow({ paper, previewOpen, onTogglePreview, onOpenViewer, onRemove }: PaperRowProps) {
  const viewable = isViewable(paper);
  const kind = viewerKind(paper.file_name);
  useStyleRules('evidence-paper-rows', ROW_RULES);
  return (
    <div>
      <div className="evidence-paper-row" data-paper-row={paper.file_name}>
        <FileIcon fileName={paper.file_name} size={20} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div
            role={viewable ? 'link' : undefined}
            tabIndex={viewable ? 0 : undefined}
            title={viewable ? 'Click to preview and annotate' : undefined}
            className={viewable ? 'evidence-paper-name evidence-paper-link' : 'evidence-paper-name'}
            onClick={viewable ? onOpenViewer : undefined}
            onKeyDown={viewable ? (e) => e.key === 'Enter' && onOpenViewer() : undefined}
            style={viewable ? LINK_COLOR : TEXT_COLOR}
          >
            {paper.file_name}
          </div>
          <div className="evidence-paper-date">{paperDate(paper.created_at)}</div>
        </div>
        {viewable ? (
          <>
            <button type="button" className={previewOpen ? 'evidence-paper-stop' : 'evidence-paper-preview'} onClick={onTogglePreview}>
              {previewOpen ? '▲ Hide' : '▼ Preview'}
            </button>
            <button type="button" className="evidence-paper-download" title="Download" aria-label="Download" onClick={() => void downloadStoredFile(paper.file_path, paper.file_name, paper.id)}>
              ⬇
            </button>
          </>
        ) : null}
        {paper.file_path ? (
          <button type="button" className="evidence-paper-open" onClick={() => void openStoredFile(paper.file_path, paper.file_name)}>
            Open
          </button>
        ) : null}
        <button type="button" className="evidence-paper-remove" title="Remove" aria-label="Remove" onClick={onRemove}>
          ×
        </button>
      </div>
      {previewOpen && viewable ? (
        <div style={{ height: 480, border: '1px solid var(--border)', borderRadius: 8, overflow: 'hidden', marginTop: 6, display: 'flex' }}>
          {kind === 'pdf' ? (
            <PdfViewer filePath={paper.file_path} mediaId={paper.id} />
          ) : (
            <WordDocumentViewer filePath={paper.file_path} mediaId={paper.id} fileName={paper.file_name} />
          )}
        </div>
      ) : null}
    </div>
  );
}
