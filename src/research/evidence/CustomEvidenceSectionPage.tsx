/** The page of one custom evidence section: its papers (newest first), references and notes. */
import { useEffect, useMemo, useState } from 'react';
import { getCustomSectionContent, getMediaForCustomSection, type CustomSection } from '../../db';
import { writeSectionContent } from '../contentWriter';
import { EvidenceContentView, type EvidenceContent, type EvidenceViewAdapter } from './EvidenceContentView';
import { evidenceLibraryStyles as S } from './styles';

export const SECTION_UNREADABLE = 'The content of this section could not be read, so it is shown empty and nothing can be saved here until it is opened again.';

export interface CustomEvidenceSectionPageProps {
  section: Pick<CustomSection, 'id' | 'name'>;
  onBack: () => void;
  /** The uploader of new papers; the view reads the store's own as it uploads. */
  activeSurgeonId?: string | null;
}

const EMPTY: EvidenceContent = { papers: [], references: [], notes: '' };

export function CustomEvidenceSectionPage({ section, onBack }: CustomEvidenceSectionPageProps) {
  const { id, name } = section;
  // What was read, and for which section: another section shows empty until its own read is in.
  const [read, setRead] = useState<{ id: string; content: EvidenceContent | null } | null>(null);
  const content = read?.id === id ? read.content : EMPTY;

  useEffect(() => {
    let current = true;
    Promise.all([getMediaForCustomSection(id, 'evidence'), getCustomSectionContent(id)]).then(
      ([papers, stored]) => {
        if (current) setRead({ id, content: { papers: papers ?? [], references: Array.isArray(stored?.evidence) ? stored.evidence : [], notes: stored?.notes ?? '' } });
      },
      (e: unknown) => {
        console.warn('[research/evidence] the section could not be read:', e instanceof Error ? e.message : String(e));
        if (current) setRead({ id, content: null });
      },
    );
    return () => void (current = false);
  }, [id]);

  const adapter = useMemo<EvidenceViewAdapter>(
    () => ({
      target: { sectionId: id },
      breadcrumb: (
        <>
          <span style={S.breadSub}>Custom Section</span>
          <span style={{ fontSize: 12, color: 'var(--text-muted)', margin: '0 6px' }}>›</span>
          <span style={S.breadProc}>{name}</span>
        </>
      ),
      pubmedTerm: encodeURIComponent(`${name} orthopedic surgery`),
      pubmedTitle: 'Search PubMed',
      readPapers: () => getMediaForCustomSection(id, 'evidence'),
      write: (change) => writeSectionContent(id, change),
      uploadTarget: { customSectionId: id, context: 'evidence' },
      formOnEveryTab: true,
      formVariant: 'section',
      notesHeading: null,
      notesPlaceholder: 'Add notes, annotations, or commentary for this section…',
      unreadable: SECTION_UNREADABLE,
    }),
    [id, name],
  );

  return <EvidenceContentView adapter={adapter} content={content} onBack={onBack} />;
}
