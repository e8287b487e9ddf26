/** The tab's search: the text lower-cased as typed (not trimmed), matched anywhere, ignoring case. */
import type { MediaItem, VideoLink } from '../records';

const has = (value: string | null | undefined, query: string) => (value ?? '').toLowerCase().includes(query);

export function filterVideos(videos: readonly MediaItem[], search: string): readonly MediaItem[] {
  if (!search) return videos;
  const q = search.toLowerCase();
  return videos.filter((m) => has(m.file_name, q));
}

export function filterLinks(links: readonly VideoLink[], search: string): readonly VideoLink[] {
  if (!search) return links;
  const q = search.toLowerCase();
  return links.filter((l) => has(l.title, q) || has(l.url, q));
}

/** The line of a list with nothing to show: decided by the unfiltered list first. */
export function emptyListText(kind: 'videos' | 'links', total: number, search: string): string {
  if (total === 0) return kind === 'videos' ? 'No video files uploaded yet.' : 'No video links added yet.';
  return `${kind === 'videos' ? 'No videos match' : 'No links match'} "${search}"`;
}
