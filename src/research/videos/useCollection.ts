/**
 * The data of one library collection (a procedure or a section): its videos
 * and links, read together whenever it changes and applied only while that
 * collection is still shown; links written for it by any screen follow.
 * After a failed read of the links the collection refuses link changes, so
 * a write never starts from a list it does not know.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { getMediaForCustomSection, getMediaForProcedure, getSharedContentFull, getVideoCustomSectionContent, type MediaItem } from '../../db';
import { onContentWritten, UNREADABLE_CONTENT_MESSAGE, type ContentChange } from '../contentWriter';
import type { VideoLink } from '../records';
import { writeLinks, type LinkTarget } from './useLinkSaver';

export const LINKS_UNREADABLE_SENTENCE = 'The saved video links could not be read, so link changes here are not saved; go back and open it again.';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

const keyOf = (t: LinkTarget) => ('sectionId' in t ? `section:${t.sectionId}` : `proc:${t.procId}`);

function readVideos(t: LinkTarget): Promise<MediaItem[] | null | undefined> {
  // A procedure's videos without a surgeon: every surgeon's and the unassigned ones, oldest first.
  return 'sectionId' in t ? getMediaForCustomSection(t.sectionId, 'video') : getMediaForProcedure(t.procId, 'video');
}

async function readLinks(t: LinkTarget): Promise<VideoLink[]> {
  if ('sectionId' in t) return (await getVideoCustomSectionContent(t.sectionId))?.videoLinks ?? [];
  return (await getSharedContentFull(t.procId))?.video_links ?? [];
}

interface Held {
  key: string;
  videos: MediaItem[];
  links: VideoLink[];
  linksUnreadable: boolean;
}

export function useCollection(target: LinkTarget) {
  const key = keyOf(target);
  const [held, setHeld] = useState<Held>({ key: '', videos: [], links: [], linksUnreadable: false });
  const shown = useRef(key);
  const targetRef = useRef(target);
  useEffect(() => {
    shown.current = key;
    targetRef.current = target;
  });

  useEffect(() => {
    const t = targetRef.current;
    void Promise.allSettled([readVideos(t), readLinks(t)]).then(([v, l]) => {
      if (shown.current !== key) return;
      if (v.status === 'rejected') console.warn('[research/videos] the videos could not be read:', messageOf(v.reason));
      if (l.status === 'rejected') console.warn('[research/videos] the video links could not be read:', messageOf(l.reason));
      setHeld((before) => ({
        key,
        videos: v.status === 'fulfilled' ? (v.value ?? []) : before.videos,
        links: l.status === 'fulfilled' ? l.value : before.links,
        linksUnreadable: l.status === 'rejected',
      }));
    });
  }, [key]);

  useEffect(
    () =>
      onContentWritten((t, content) => {
        const written = t.sectionId !== undefined ? `section:${t.sectionId}` : `proc:${t.procId}`;
        if (written === key) setHeld((h) => ({ ...h, links: content.videoLinks }));
      }),
    [key],
  );

  const rereadVideos = useCallback(async () => {
    const asked = shown.current;
    try {
      const rows = await readVideos(targetRef.current);
      if (shown.current === asked && Array.isArray(rows)) setHeld((h) => (h.key === asked ? { ...h, videos: rows } : h));
    } catch (e) {
      console.warn('[research/videos] the videos could not be read:', messageOf(e));
    }
  }, []);

  const dropVideo = useCallback((id: number) => setHeld((h) => ({ ...h, videos: h.videos.filter((m) => m.id !== id) })), []);

  const write = async (change: ContentChange) => {
    if (held.key === key && held.linksUnreadable) throw new Error(UNREADABLE_CONTENT_MESSAGE);
    return writeLinks(target, change);
  };

  return {
    videos: held.videos,
    links: held.links,
    /** True until the first answers for the shown collection have come. */
    loading: held.key !== key,
    linksUnreadable: held.key === key && held.linksUnreadable,
    rereadVideos,
    dropVideo,
    write,
  };
}
