/**
 * The Videos library (main view "videos"): the home while nothing is
 * selected, a procedure's videos while `selectedVideoProcId` is set, a
 * custom video section while `selectedVideoCustomSectionId` names one.
 * The home's three reads run at the first display and again only after
 * "← All Library", a section's back and the home's own changes.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getAllMedia, getAllVideoLibrary, getCustomSectionMediaCounts, type MediaItem, type VideoLibraryRow } from '../../db';
import { useStore } from '../../store';
import { CustomVideoSectionPage } from './CustomVideoSectionPage';
import { ProcedureVideosView } from './ProcedureVideosView';
import { videosLibraryStyles as S } from './styles';
import { VideosLibraryHome } from '../library/LibraryHome';

export interface VideosHomeData {
  libraryData: VideoLibraryRow[];
  allVideoMedia: MediaItem[];
  customSectionCounts: Record<string, number>;
}

const EMPTY: VideosHomeData = { libraryData: [], allVideoMedia: [], customSectionCounts: {} };

/** The three home reads; rejects when one of them fails. */
export async function readVideosHome(): Promise<VideosHomeData> {
  const [library, media, counts] = await Promise.all([getAllVideoLibrary(), getAllMedia(), getCustomSectionMediaCounts()]);
  const customSectionCounts: Record<string, number> = {};
  for (const row of counts ?? []) customSectionCounts[row.custom_section_id] = Number(row.count) || 0;
  return {
    libraryData: library ?? [],
    allVideoMedia: (media ?? []).filter((m) => m.context === 'video' && !!m.procedure_id),
    customSectionCounts,
  };
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function VideosLibraryPage() {
  return (
    <div data-view="Videos" style={S.page}>
      <VideosLibraryView />
    </div>
  );
}

function VideosLibraryView() {
  const selectedProcId = useStore((s) => s.selectedVideoProcId);
  const selectedSectionId = useStore((s) => s.selectedVideoCustomSectionId);
  const customSections = useStore((s) => s.customSections);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const subspecialties = useStore((s) => s.subspecialties);
  const procedures = useStore((s) => s.procedures);
  const setSelectedVideoProc = useStore((s) => s.setSelectedVideoProc);
  const setSelectedVideoCustomSection = useStore((s) => s.setSelectedVideoCustomSection);

  const [data, setData] = useState<VideosHomeData>(EMPTY);
  const [homeLoading, setHomeLoading] = useState(true);
  const [librarySearch, setLibrarySearch] = useState('');
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    try {
      const next = await readVideosHome();
      if (mounted.current) setData(next);
    } catch (e) {
      // The home keeps what it held.
      console.warn('[research/videos] the library could not be read:', messageOf(e));
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    readVideosHome()
      .then((next) => {
        if (mounted.current) setData(next);
      })
      .catch((e: unknown) => console.warn('[research/videos] the library could not be read:', messageOf(e)))
      .finally(() => {
        if (mounted.current) setHomeLoading(false);
      });
    return () => {
      mounted.current = false;
    };
  }, []);

  const videoSections = useMemo(() => customSections.filter((s) => s.section_type === 'video'), [customSections]);
  const section = selectedSectionId ? videoSections.find((s) => s.id === selectedSectionId) : undefined;

  if (section) {
    return (
      <CustomVideoSectionPage
        section={section}
        activeSurgeonId={activeSurgeonId}
        onBack={() => {
          setSelectedVideoCustomSection(null);
          void refresh();
        }}
      />
    );
  }
  if (selectedProcId) {
    return (
      <ProcedureVideosView
        procId={selectedProcId}
        onBack={() => {
          setSelectedVideoProc(null);
          void refresh();
        }}
      />
    );
  }
  if (homeLoading) return <div style={S.loading}>Loading library…</div>;
  return (
    <VideosLibraryHome
      libraryData={data.libraryData}
      allVideoMedia={data.allVideoMedia}
      customSectionCounts={data.customSectionCounts}
      subspecialties={subspecialties}
      procedures={procedures}
      customSections={videoSections}
      onSelectProc={setSelectedVideoProc}
      onSelectCustomSection={setSelectedVideoCustomSection}
      librarySearch={librarySearch}
      setLibrarySearch={setLibrarySearch}
      onRefresh={() => void refresh()}
    />
  );
}

export default VideosLibraryPage;
