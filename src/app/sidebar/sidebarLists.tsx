/**
 * What the sidebar keeps for its lists while the panels come and go: one
 * search text per panel, the library media counts and the surgeons' photo
 * sources (computed whatever panel is shown).
 */
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { readLocalFileAsBlobUrl } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { useStore } from '../../store';
import { photoSignature, resolvePhotoSources, type PhotoSourceReaders } from './surgeonListModel';
import type { LibraryKind } from './libraryTreeModel';

export type ListPanel = 'surgeons' | 'evidence' | 'video' | 'notes';

export interface SidebarLists {
  photoSources: Readonly<Record<string, string>>;
  search: Readonly<Record<ListPanel, string>>;
  setSearch(panel: ListPanel, text: string): void;
  counts: Readonly<Record<LibraryKind, Record<string, number>>>;
  setCounts(kind: LibraryKind, counts: Record<string, number>): void;
}

const NO_SEARCH = { surgeons: '', evidence: '', video: '', notes: '' };

export const SidebarListsContext = createContext<SidebarLists>({
  photoSources: {},
  search: NO_SEARCH,
  setSearch: () => undefined,
  counts: { evidence: {}, video: {} },
  setCounts: () => undefined,
});

export const useSidebarLists = () => useContext(SidebarListsContext);

export const DEFAULT_PHOTO_READERS: PhotoSourceReaders = {
  readLocal: (path) => readLocalFileAsBlobUrl(path),
  signedUrl: (storagePath) => getSignedUrl(storagePath),
};

/**
 * The photo sources of the store's surgeons, computed again when one is added
 * or removed or a photo changes. A computation overtaken by a newer one, or
 * ending after the sidebar is gone, is dropped; object URLs it or a replaced
 * answer made are revoked.
 */
export function useSurgeonPhotoSources(readers: PhotoSourceReaders = DEFAULT_PHOTO_READERS): Record<string, string> {
  const surgeons = useStore((s) => s.surgeons);
  const signature = photoSignature(surgeons);
  const [sources, setSources] = useState<Record<string, string>>({});
  const owned = useRef<string[]>([]);

  useEffect(() => {
    // Cleared by a newer signature or by unmounting: this computation is then stale.
    let live = true;
    const revoke = (urls: string[]) => urls.forEach((u) => URL.revokeObjectURL(u));
    void resolvePhotoSources(surgeons, readers, () => live, revoke).then((next) => {
      if (!next) return;
      const paths = new Set(surgeons.map((s) => s.photo_path));
      const made = Object.values(next).filter((u) => u.startsWith('blob:') && !paths.has(u));
      revoke(owned.current.filter((u) => !made.includes(u)));
      owned.current = made;
      setSources(next);
    });
    return () => {
      live = false;
    };
    // The signature stands for the surgeons' photo fields.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature, readers]);

  useEffect(
    () => () => {
      owned.current.forEach((u) => URL.revokeObjectURL(u));
      owned.current = [];
    },
    [],
  );
  return sources;
}

/** The state behind `SidebarListsContext`, held by the sidebar itself. */
export function useSidebarListsState(): SidebarLists {
  const photoSources = useSurgeonPhotoSources();
  const [search, setSearchState] = useState<Record<ListPanel, string>>(NO_SEARCH);
  const [counts, setCountsState] = useState<Record<LibraryKind, Record<string, number>>>({ evidence: {}, video: {} });
  return useMemo(
    () => ({
      photoSources,
      search,
      setSearch: (panel, text) => setSearchState((s) => ({ ...s, [panel]: text })),
      counts,
      setCounts: (kind, next) => setCountsState((c) => ({ ...c, [kind]: next })),
    }),
    [photoSources, search, counts],
  );
}

/**
 * Holds the lists' state for the panel inside it. Kept mounted while panels
 * come and go; a keystroke in a list's search then redraws that panel, not
 * the sidebar around it.
 */
export function SidebarListsProvider({ children }: { children: ReactNode }) {
  return <SidebarListsContext.Provider value={useSidebarListsState()}>{children}</SidebarListsContext.Provider>;
}
