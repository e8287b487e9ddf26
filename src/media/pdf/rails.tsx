/**
 * The side panels of the PDF viewer: page thumbnails (130 px) and the table
 * of contents (220 px).
 */
import type { PdfOutlineEntry } from './core';
import type { PdfPagePicture } from './load';

export interface PdfThumbnailRailProps {
  pages: PdfPagePicture[];
  currentPage: number;
  onJump: (page: number) => void;
}

export function PdfThumbnailRail({ pages, currentPage, onJump }: PdfThumbnailRailProps) {
  return (
    <nav className="pdf-rail pdf-rail-thumbs" aria-label="Thumbnails">
      {pages.map((p, i) => {
        const n = i + 1;
        return (
          <button
            key={n}
            type="button"
            className={`pdf-thumb${n === currentPage ? ' is-current' : ''}`}
            aria-label={`Page ${n}`}
            aria-current={n === currentPage ? 'page' : undefined}
            onClick={() => onJump(n)}
          >
            {p.url ? <img src={p.url} alt="" draggable={false} /> : <span className="pdf-thumb-missing" style={{ aspectRatio: `${p.width} / ${p.height}` }} />}
            <span className="pdf-thumb-number">{n}</span>
          </button>
        );
      })}
    </nav>
  );
}

export interface PdfOutlineRailProps {
  outline: PdfOutlineEntry[];
  onJump: (page: number) => void;
}

function OutlineEntries({ entries, depth, onJump }: { entries: PdfOutlineEntry[]; depth: number; onJump: (page: number) => void }) {
  return (
    <>
      {entries.map((e, i) => (
        <li key={`${depth}-${i}`}>
          <button
            type="button"
            className="pdf-outline-entry"
            style={{ paddingLeft: 10 + 14 * depth }}
            title={e.pageNumber ? `Go to page ${e.pageNumber}` : undefined}
            disabled={!e.pageNumber}
            onClick={() => e.pageNumber && onJump(e.pageNumber)}
          >
            {e.title || 'Untitled'}
          </button>
          {e.items.length > 0 && (
            <ul>
              <OutlineEntries entries={e.items} depth={depth + 1} onJump={onJump} />
            </ul>
          )}
        </li>
      ))}
    </>
  );
}

export function PdfOutlineRail({ outline, onJump }: PdfOutlineRailProps) {
  return (
    <nav className="pdf-rail pdf-rail-outline" aria-label="Table of contents">
      {outline.length === 0 ? (
        <p className="pdf-rail-empty">This document has no table of contents</p>
      ) : (
        <ul>
          <OutlineEntries entries={outline} depth={0} onJump={onJump} />
        </ul>
      )}
    </nav>
  );
}
