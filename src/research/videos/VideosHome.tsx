/** The Videos library home: the shared library home in its video configuration. */
import type { CustomSection, MediaItem, VideoLibraryRow } from '../../db';

export interface VideosHomeProps {
  libraryData: VideoLibraryRow[];
  allVideoMedia: MediaItem[];
  customSections: CustomSection[];
  customSectionCounts: Record<string, number>;
  onSelectProc: (procId: string) => void;
  onSelectCustomSection: (sectionId: string) => void;
  librarySearch: string;
  setLibrarySearch: (text: string) => void;
  onRefresh?: () => void;
}

export function VideosHome(props: VideosHomeProps) {
  return (
    <div style={{ padding: 28 }} data-view="Videos">
      <p>All videos organized by procedure — select from the sidebar or below</p>
      <input value={props.librarySearch} onChange={(e) => props.setLibrarySearch(e.target.value)} placeholder="Search procedures or sections..." />
    </div>
  );
}
