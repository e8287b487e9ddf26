/** One literature reference as a card: badge and year, the linked title, authors, journal, notes and its buttons. */
import { Download, Pencil } from 'lucide-react';
import { memo, type MouseEvent } from 'react';
import { sanitizeHtml } from '../../lib/html';
import { openExternalLink, openRichTextLink } from '../../lib/links';
import { levelBadgeColors, refField, type EvidenceRef } from '../records';
import { evidenceLibraryStyles as S } from './styles';

/** The card's buttons; kept by the caller across renders so that unchanged cards are not drawn again. */
export interface ReferenceCardActions {
  /** `index` is the reference's position in the full list. */
  edit: (index: number) => void;
  remove: (index: number) => void;
  /** The tab's per-card BibTeX export (`index` as for edit; the tab keys the entry by the card's shown position). */
  bibtex?: (reference: EvidenceRef, index: number) => void;
}

export interface ReferenceCardProps {
  reference: EvidenceRef;
  index: number;
  /** Plain text in the procedure tab; stored HTML, sanitised, in the library views. */
  notesAs: 'plain' | 'html';
  actions: ReferenceCardActions;
}

const noteBox = {
  marginTop: 8,
  // Shared text is painted inside its card only: nothing in it can lie over the window.
  contain: 'paint',
  fontSize: 12,
  lineHeight: 1.6,
  padding: '6px 10px',
  background: 'var(--bg-hover)',
  borderRadius: 6,
  borderLeft: '3px solid var(--accent-text)',
  color: 'var(--text-secondary)',
  whiteSpace: 'pre-wrap' as const,
  overflowWrap: 'anywhere' as const,
};

export const ReferenceCard = memo(function ReferenceCard({ reference, index, notesAs, actions }: ReferenceCardProps) {
  const onEdit = () => actions.edit(index);
  const onDelete = () => actions.remove(index);
  const onBibtex = actions.bibtex ? () => actions.bibtex?.(reference, index) : undefined;
  const title = refField(reference, 'title');
  const url = refField(reference, 'url');
  const level = refField(reference, 'level');
  const year = refField(reference, 'year');
  const authors = refField(reference, 'authors');
  const journal = refField(reference, 'journal');
  const notes = refField(reference, 'notes');
  const badge = levelBadgeColors(level);
  const open = (e: MouseEvent) => {
    e.preventDefault();
    void openExternalLink(url);
  };
  return (
    <div style={{ ...S.refCard, display: 'flex', gap: 12 }} data-reference-card="">
      <div style={{ flex: 1, minWidth: 0 }}>
        {level || year ? (
          <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 4 }}>
            {level ? (
              <span style={{ fontSize: 10, fontWeight: 700, padding: '2px 7px', borderRadius: 4, letterSpacing: '0.04em', background: badge.bg, color: badge.color }}>{level}</span>
            ) : null}
            {year ? <span style={{ fontSize: 11, color: 'var(--text-muted)' }}>{year}</span> : null}
          </div>
        ) : null}
        <div style={{ fontSize: 13, fontWeight: 600, lineHeight: 1.4, color: 'var(--text-primary)', overflowWrap: 'anywhere' }}>
          {url ? (
            <a href={url} onClick={open} style={{ color: 'var(--accent-text)', textDecoration: 'none' }}>
              {title}
            </a>
          ) : (
            title
          )}
        </div>
        {authors ? <div style={{ fontSize: 12, color: 'var(--text-muted)', marginTop: 2 }}>{authors}</div> : null}
        {journal ? <div style={{ fontSize: 12, fontStyle: 'italic', color: 'var(--text-secondary)', marginTop: 2 }}>{journal}</div> : null}
        {notes ? (
          notesAs === 'html' ? (
            <div style={{ ...noteBox, whiteSpace: 'normal' }} data-reference-notes="" onClick={openRichTextLink} dangerouslySetInnerHTML={{ __html: sanitizeHtml(notes) }} />
          ) : (
            <div style={noteBox} data-reference-notes="">
              {notes}
            </div>
          )
        ) : null}
      </div>
      <div style={{ display: 'flex', gap: 4, alignItems: 'flex-start', flexShrink: 0 }}>
        {url ? (
          <button type="button" style={S.iconBtn} title="Open article" aria-label="Open article" onClick={open}>
            ↗
          </button>
        ) : null}
        {onBibtex ? (
          <button type="button" style={S.iconBtn} title="Export BibTeX" aria-label="Export BibTeX" onClick={onBibtex}>
            <Download size={12} aria-hidden />
          </button>
        ) : null}
        <button type="button" style={S.iconBtn} title="Edit" aria-label="Edit" onClick={onEdit}>
          <Pencil size={12} aria-hidden />
        </button>
        <button type="button" style={{ ...S.iconBtn, color: '#dc2626' }} title="Delete" aria-label="Delete" onClick={onDelete}>
          ×
        </button>
      </div>
    </div>
  );
});
