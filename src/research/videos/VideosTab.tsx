/**
 * The procedure page's "Videos" tab: the procedure's uploaded videos (of the
 * operating surgeon and of none) and its video links (one list for every
 * surgeon), with one search over both. Links come from the store's shared
 * content and change through the content writer; the uploaded list is the
 * tab's own read, kept only for the current procedure and surgeon.
 */
import { Search, Video } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getMediaForProcedure, type MediaItem } from '../../db';
import { resolveVideoSrc } from '../../lib/media';
import { useStore } from '../../store';
import type { ContentChange } from '../contentWriter';
import { VIDEO_ACCEPT, type VideoLink } from '../records';
import { AddLinkForm } from './AddLinkForm';
import { emptyListText, filterLinks, filterVideos } from './search';
import { videosLibraryStyles as S } from './styles';
import { useVideoUpload } from './upload';
import { reportWriteFailure } from '../evidence/failures';
import { addLinkChange, editLinkChange, removeLinkChange, writeLinks } from './useLinkSaver';
import { VideoFileCard, uploadedByLine } from './VideoFileCard';
import { VideoLinkRow } from './VideoLinkRow';
import { WindowedRows } from '../../ui/WindowedRows';

const NO_LINKS: VideoLink[] = [];
const NO_VIDEOS: MediaItem[] = [];
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * The uploaded list of the current procedure and surgeon; a read for an
 * earlier pair is dropped. `reading` is true until the pair's first read has
 * answered (the list's section says so with aria-busy).
 */
function useProcedureVideos(procId: string | null, surgeonId: string | null) {
  const key = `${procId ?? ''}\n${surgeonId ?? ''}`;
  const [held, setHeld] = useState<{ key: string; rows: MediaItem[] }>({ key: '', rows: [] });
  const latest = useRef(key);
  useEffect(() => {
    latest.current = key;
  }, [key]);
  const reread = useCallback(async () => {
    if (!procId) return;
    try {
      const rows = await getMediaForProcedure(procId, 'video', surgeonId);
      if (latest.current === key) setHeld({ key, rows: rows ?? [] });
    } catch (e) {
      console.warn('[research/videos] the procedure videos could not be read:', messageOf(e));
    }
  }, [key, procId, surgeonId]);
  useEffect(() => {
    let cancelled = false;
    if (procId) {
      getMediaForProcedure(procId, 'video', surgeonId).then(
        (rows) => {
          if (!cancelled) setHeld({ key, rows: rows ?? [] });
        },
        (e: unknown) => {
          console.warn('[research/videos] the procedure videos could not be read:', messageOf(e));
          // Shown as empty, as before the answer, but no longer being read.
          if (!cancelled) setHeld({ key, rows: [] });
        },
      );
    }
    return () => {
      cancelled = true;
    };
  }, [key, procId, surgeonId]);
  return { videos: held.key === key ? held.rows : NO_VIDEOS, reading: procId !== null && held.key !== key, reread };
}

// Rows are drawn again only when their own link or video changes, so a
// keystroke in the search redraws the list, not every row.
interface TabVideoCardProps {
  m: MediaItem;
  meta: string;
  playing: boolean;
  src: string;
  onPlay: (m: MediaItem) => Promise<void>;
  onClose: () => void;
  onRemove: (m: MediaItem) => Promise<void>;
}

const TabVideoCard = memo(function TabVideoCard({ m, meta, playing, src, onPlay, onClose, onRemove }: TabVideoCardProps) {
  return <VideoFileCard m={m} meta={meta} playing={playing} src={src} onPlay={() => void onPlay(m)} onClose={onClose} onDelete={() => void onRemove(m)} />;
});

const TabLinkRow = memo(function TabLinkRow({ link, change }: { link: VideoLink; change: (c: ContentChange) => void }) {
  return <VideoLinkRow link={link} onSave={(edited) => change(editLinkChange(edited))} onDelete={() => change(removeLinkChange(link))} />;
});

/** The lists' 10 px between rows. */
const GAP = { paddingBottom: 10 } as const;
const videoKey = (m: MediaItem) => String(m.id);
const linkKey = (l: VideoLink) => String(l.id);
const estimateVideo = () => 64;
const estimateLink = () => 58;

export function VideosTab() {
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const surgeons = useStore((s) => s.surgeons);
  const links = useStore((s) => s.sharedContent?.video_links) ?? NO_LINKS;
  const { videos, reading, reread } = useProcedureVideos(procId, surgeonId);
  const [search, setSearch] = useState('');
  const [player, setPlayer] = useState<{ id: number; src: string } | null>(null);
  const playAttempt = useRef(0);

  const { uploading, start, inputRef } = useVideoUpload(() => (procId ? { procId, surgeonId } : null), reread);

  const play = useCallback(async (m: MediaItem) => {
    const mine = ++playAttempt.current;
    const src = await resolveVideoSrc(m);
    if (playAttempt.current === mine) setPlayer({ id: m.id, src });
  }, []);
  const closePlayer = useCallback(() => {
    playAttempt.current++;
    setPlayer(null);
  }, []);
  const removeVideo = useCallback(
    async (m: MediaItem) => {
      // Deleting the playing video closes its player; another one keeps playing.
      setPlayer((p) => (p?.id === m.id ? null : p));
      try {
        await useStore.getState().deleteMedia(m.id);
      } catch (e) {
        console.warn('[research/videos] the video was not deleted:', messageOf(e));
      }
      await reread();
    },
    [reread],
  );

  const addLink = useCallback(
    async (url: string, title: string) => {
      if (!procId) throw new Error('Open a procedure first.');
      await writeLinks({ procId, road: 'tab' }, addLinkChange(url, title));
    },
    [procId],
  );
  const change = useCallback(
    (c: ContentChange) => {
      if (procId) writeLinks({ procId, road: 'tab' }, c).catch(reportWriteFailure);
    },
    [procId],
  );

  const shownVideos = useMemo(() => filterVideos(videos, search), [videos, search]);
  const shownLinks = useMemo(() => filterLinks(links, search), [links, search]);
  const lastVideo = shownVideos.length - 1;
  const lastLink = shownLinks.length - 1;

  return (
    <div style={S.tabColumn} data-tab-body="Videos">
      <div style={S.searchBar}>
        <Search size={15} color="var(--text-muted)" aria-hidden="true" />
        <input
          style={S.searchInput}
          value={search}
          placeholder="Search video titles and links…"
          data-view-search=""
          aria-label="Search videos"
          onChange={(e) => setSearch(e.target.value)}
        />
        {search ? (
          <button type="button" style={S.clearSearch} aria-label="Clear search" onClick={() => setSearch('')}>
            ✕
          </button>
        ) : null}
      </div>

      <section style={S.tabSection} aria-label="Uploaded Videos" aria-busy={reading || undefined}>
        <div style={S.tabHeader}>
          <span style={S.tabTitle}>Uploaded Videos</span>
          <span style={{ ...S.hint, marginLeft: 'auto' }}>MP4, MOV, AVI, MKV — shared across all surgeon profiles</span>
          <input ref={inputRef} type="file" accept={VIDEO_ACCEPT} hidden data-testid="video-file-input" />
          <button type="button" className="video-upload-btn" style={S.uploadBtn} disabled={uploading} onClick={() => void start()}>
            {uploading ? 'Uploading…' : '+ Upload Video'}
          </button>
        </div>
        {shownVideos.length === 0 ? (
          <div style={S.emptyInline}>{emptyListText('videos', videos.length, search)}</div>
        ) : (
          <WindowedRows
            rows={shownVideos}
            rowKey={videoKey}
            estimate={estimateVideo}
            keep={[player ? String(player.id) : null]}
            render={(m, i) => (
              <div style={i < lastVideo ? GAP : undefined}>
                <TabVideoCard
                  m={m}
                  meta={uploadedByLine(m, surgeons)}
                  playing={player?.id === m.id}
                  src={player?.id === m.id ? player.src : ''}
                  onPlay={play}
                  onClose={closePlayer}
                  onRemove={removeVideo}
                />
              </div>
            )}
          />
        )}
      </section>

      <section style={S.tabSection} aria-label="Video Links">
        <div style={S.secTitle}>Video Links</div>
        <AddLinkForm onAdd={addLink} />
        {shownLinks.length === 0 ? (
          <div style={S.emptyInline}>{emptyListText('links', links.length, search)}</div>
        ) : (
          <WindowedRows
            rows={shownLinks}
            rowKey={linkKey}
            estimate={estimateLink}
            render={(link, i) => (
              <div style={i < lastLink ? GAP : undefined}>
                <TabLinkRow link={link} change={change} />
              </div>
            )}
          />
        )}
      </section>

      {videos.length === 0 && links.length === 0 ? (
        <div style={S.emptyPanel}>
          <Video size={40} aria-hidden="true" />
          <div style={S.emptyHeading}>No videos yet</div>
          <div style={S.emptyText}>Upload video files or add YouTube links — visible to all surgeon profiles for this procedure</div>
        </div>
      ) : null}
    </div>
  );
}
