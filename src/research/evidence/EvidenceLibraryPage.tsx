/**
 * The Evidence library: the home, the evidence of one procedure, or one
 * custom evidence section, chosen by the store's two selections. The library
 * data is read when the page opens and again only on the way back to the
 * home and when the home reports a change.
 */
import { useCallback, useEffect, useMemo, useState } from 'react';
import { getAllEvidenceLibrary, getAllMedia, getCustomSectionMediaCounts, getMediaForProcedure, getSharedContentFull, type EvidenceLibraryRow, type MediaItem } from '../../db';
import { useStore } from '../../store';
import { writeProcedureContent } from '../contentWriter';
import { EvidenceLibraryHome } from '../library/LibraryHome';
import { CustomEvidenceSectionPage } from './CustomEvidenceSectionPage';
import { EvidenceContentView, type EvidenceContent, type EvidenceViewAdapter } from './EvidenceContentView';
import { evidenceLibraryStyles as S } from './styles';

export const PROCEDURE_UNREADABLE = 'The evidence of this procedure could not be read, so it is shown empty and nothing can be saved here until it is opened again.';

interface LibraryData {
  rows: EvidenceLibraryRow[];
  media: MediaItem[];
  counts: Record<string, number>;
}

const EMPTY_LIBRARY: LibraryData = { rows: [], media: [], counts: {} };

export async function readEvidenceLibrary(): Promise<LibraryData> {
  const [rows, media, counts] = await Promise.all([getAllEvidenceLibrary(), getAllMedia(), getCustomSectionMediaCounts()]);
  return {
    rows: rows ?? [],
    media: (media ?? []).filter((m) => m.context === 'evidence' && m.procedure_id),
    counts: Object.fromEntries((counts ?? []).map((c) => [c.custom_section_id, c.count])),
  };
}

const loadingText = (text: string) => <div style={{ padding: 40, fontSize: 14, color: 'var(--text-muted)' }}>{text}</div>;

function useProcedureEvidence(procId: string | null) {
  const [read, setRead] = useState<{ procId: string; content: EvidenceContent | null } | null>(null);
  useEffect(() => {
    if (!procId) return;
    let current = true;
    Promise.all([getSharedContentFull(procId), getMediaForProcedure(procId, 'evidence')]).then(
      ([shared, papers]) => {
        if (!current) return;
        const references = Array.isArray(shared?.evidence) ? shared.evidence : [];
        setRead({ procId, content: { papers: papers ?? [], references, notes: shared?.evidence_notes ?? '' } });
      },
      (e: unknown) => {
        console.warn('[research/evidence] the procedure could not be read:', e instanceof Error ? e.message : String(e));
        if (current) setRead({ procId, content: null });
      },
    );
    return () => void (current = false);
  }, [procId]);
  // The last procedure read stays mounted (hidden) while the next one loads, so the form keeps its values.
  return { shown: read, loading: procId !== null && read?.procId !== procId };
}

export function EvidenceLibraryPage() {
  const procId = useStore((s) => s.selectedEvidenceProcId);
  const sectionId = useStore((s) => s.selectedEvidenceCustomSectionId);
  const procedures = useStore((s) => s.procedures);
  const subspecialties = useStore((s) => s.subspecialties);
  const customSections = useStore((s) => s.customSections);
  const setSelectedEvidenceProc = useStore((s) => s.setSelectedEvidenceProc);
  const setSelectedEvidenceCustomSection = useStore((s) => s.setSelectedEvidenceCustomSection);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);

  const [library, setLibrary] = useState<LibraryData>(EMPTY_LIBRARY);
  const [libraryLoading, setLibraryLoading] = useState(true);
  const [search, setSearch] = useState('');

  const refresh = useCallback(async () => {
    try {
      setLibrary(await readEvidenceLibrary());
    } catch (e) {
      console.warn('[research/evidence] the library could not be read:', e instanceof Error ? e.message : String(e));
    }
  }, []);
  useEffect(() => {
    readEvidenceLibrary()
      .then(setLibrary, (e: unknown) => console.warn('[research/evidence] the library could not be read:', e instanceof Error ? e.message : String(e)))
      .finally(() => setLibraryLoading(false));
  }, []);

  const evidenceSections = useMemo(() => customSections.filter((s) => (s.section_type ?? 'evidence') === 'evidence'), [customSections]);
  const section = sectionId ? evidenceSections.find((s) => s.id === sectionId) : undefined;
  const evidence = useProcedureEvidence(section ? null : procId);

  const procedure = procedures.find((p) => p.id === procId);
  const subspecialty = procedure ? subspecialties.find((s) => s.id === procedure.subspecialty_id) : undefined;
  const procName = procedure?.name ?? '';
  const adapter = useMemo<EvidenceViewAdapter | null>(
    () =>
      procId
        ? {
            target: { procId },
            breadcrumb: (
              <>
                {subspecialty ? (
                  <>
                    <span style={S.breadSub}>{subspecialty.name}</span>
                    <span style={{ fontSize: 12, color: 'var(--text-muted)', margin: '0 6px' }}>›</span>
                  </>
                ) : null}
                <span style={S.breadProc}>{procedure ? procName : 'Procedure'}</span>
              </>
            ),
            pubmedTerm: procName ? encodeURIComponent(`${procName} orthopedic surgery`) : 'orthopedic+surgery',
            pubmedTitle: 'Search PubMed for this procedure',
            readPapers: () => getMediaForProcedure(procId, 'evidence'),
            write: (change) => writeProcedureContent(procId, 'library', change),
            uploadTarget: { procedureId: procId, context: 'evidence' },
            formOnEveryTab: false,
            formVariant: 'library',
            notesHeading: 'Evidence Notes',
            notesPlaceholder: 'Clinical notes, teaching points, or general evidence commentary for this procedure…',
            unreadable: PROCEDURE_UNREADABLE,
          }
        : null,
    [procId, procName, procedure, subspecialty],
  );

  if (section) {
    return (
      <CustomEvidenceSectionPage
        section={section}
        activeSurgeonId={activeSurgeonId}
        onBack={() => {
          setSelectedEvidenceCustomSection(null);
          void refresh();
        }}
      />
    );
  }
  if (!procId || !adapter) {
    if (libraryLoading) return loadingText('Loading library…');
    return (
      <EvidenceLibraryHome
        subspecialties={subspecialties}
        procedures={procedures}
        libraryData={library.rows}
        allEvidenceMedia={library.media}
        customSections={evidenceSections}
        customSectionCounts={library.counts}
        onSelectProc={setSelectedEvidenceProc}
        onSelectCustomSection={setSelectedEvidenceCustomSection}
        librarySearch={search}
        setLibrarySearch={setSearch}
        onRefresh={() => void refresh()}
      />
    );
  }
  const firstLoad = evidence.shown === null;
  return (
    <>
      {evidence.loading ? loadingText('Loading evidence…') : null}
      {firstLoad ? null : (
        <div style={{ display: evidence.loading ? 'none' : 'contents' }}>
          <EvidenceContentView
            adapter={adapter}
            content={evidence.shown?.content ?? null}
            onBack={() => {
              setSelectedEvidenceProc(null);
              void refresh();
            }}
          />
        </div>
      )}
    </>
  );
}
