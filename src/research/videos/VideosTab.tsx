/**
 * The procedure page's "Videos" tab: the procedure's uploaded videos (of the
 * operating surgeon and of none) and its video links (one list for every
 * surgeon), with one search over both. Links come from the store's shared
 * content and change through the content writer; the uploaded list is the
 * tab's own read, kept only for the current procedure and surgeon.
 */
import { Search, Video } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getMediaForProcedure, type MediaItem } from '../../db';
import { resolveVideoSrc } from '../../lib/media';
import { useStore } from '../../store';
import { VIDEO_ACCEPT, type VideoLink } from '../records';
import { AddLinkForm } from './AddLinkForm';
import { emptyListText, filterLinks, filterVideos } from './search';
import { videosLibraryStyles as S } from './styles';
import { useVideoUpload } from './upload';
import { reportWriteFailure } from '../evidence/failures';
import { addLinkChange, editLinkChange, removeLinkChange, writeLinks } from './useLinkSaver';
import { VideoFileCard, uploadedByLine } from './VideoFileCard';
import { VideoLinkRow } from './VideoLinkRow';

const NO_LINKS: VideoLink[] = [];
const NO_VIDEOS: MediaItem[] = [];
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The uploaded list of the current procedure and surgeon; a read for an earlier pair is dropped. */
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
        (e: unknown) => console.warn('[research/videos] the procedure videos could not be read:', messageOf(e)),
      );
    }
    return () => {
      cancelled = true;
    };
  }, [key, procId, surgeonId]);
  return { videos: held.key === key ? held.rows : NO_VIDEOS, reread };
}

export function VideosTab() {
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const surgeons = useStore((s) => s.surgeons);
  const links = useStore((s) => s.sharedContent?.video_links) ?? NO_LINKS;
  const { videos, reread } = useProcedureVideos(procId, surgeonId);
  const [search, setSearch] = useState('');
  const [player, setPlayer] = useState<{ id: number; src: string } | null>(null);
  const playAttempt = useRef(0);

  const { uploading, start, inputRef } = useVideoUpload(() => (procId ? { procId, surgeonId } : null), reread);

  const play = async (m: MediaItem) => {
    const mine = ++playAttempt.current;
    const src = await resolveVideoSrc(m);
    if (playAttempt.current === mine) setPlayer({ id: m.id, src });
  };
  const closePlayer = () => {
    playAttempt.current++;
    setPlayer(null);
  };
  const removeVideo = async (m: MediaItem) => {
    if (player?.id === m.id) closePlayer();
    try {
      await useStore.getState().deleteMedia(m.id);
    } catch (e) {
      console.warn('[research/videos] the video was not deleted:', messageOf(e));
    }
    await reread();
  };

  const linkTarget = procId ? ({ procId, road: 'tab' } as const) : null;
  const addLink = async (url: string, title: string) => {
    if (!linkTarget) throw new Error('Open a procedure first.');
    await writeLinks(linkTarget, addLinkChange(url, title));
  };
  const change = (c: Parameters<typeof writeLinks>[1]) => {
    if (linkTarget) writeLinks(linkTarget, c).catch(reportWriteFailure);
  };

  const shownVideos = filterVideos(videos, search);
  const shownLinks = filterLinks(links, search);

  return (
    <div style={S.tabColumn} data-tab-body="Videos">
      <div style={S.searchBar}>
        <Search size={15} color="var(--text-muted)" aria-hidden="true" />
        <input
          style={S.searchInput}
          value={search}
          placeholder="Search video titles and links…"
          aria-label="Search videos"
          onChange={(e) => setSearch(e.target.value)}
        />
        {search ? (
          <button type="button" style={S.clearSearch} aria-label="Clear search" onClick={() => setSearch('')}>
            ✕
          </button>
        ) : null}
      </div>

      <section style={S.tabSection} aria-label="Uploaded Videos">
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
          <div style={S.list}>
            {shownVideos.map((m) => (
              <VideoFileCard
                key={m.id}
                m={m}
                meta={uploadedByLine(m, surgeons)}
                playing={player?.id === m.id}
                src={player?.id === m.id ? player.src : ''}
                onPlay={() => void play(m)}
                onClose={closePlayer}
                onDelete={() => void removeVideo(m)}
              />
            ))}
          </div>
        )}
      </section>

      <section style={S.tabSection} aria-label="Video Links">
        <div style={S.secTitle}>Video Links</div>
        <AddLinkForm onAdd={addLink} />
        {shownLinks.length === 0 ? (
          <div style={S.emptyInline}>{emptyListText('links', links.length, search)}</div>
        ) : (
          <div style={S.list}>
            {shownLinks.map((link) => (
              <VideoLinkRow
                key={link.id}
                link={link}
                onSave={(edited) => change(editLinkChange(edited))}
                onDelete={() => change(removeLinkChange(link))}
              />
            ))}
          </div>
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
