// The addresses a gallery shows its rows from. Resolved again whenever the
// rows or their file or storage paths change; a run that a newer one has
// superseded is dropped, and the object URLs it made are released.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { MediaItem } from '../../db';
import { readLocalFileAsBlobUrl } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';

type Row = Pick<MediaItem, 'id' | 'file_path' | 'storage_path'>;

export interface ResolvedUrl {
  url: string | null;
  /** An object URL made here, to be released when no longer shown. */
  owned: boolean;
}

export interface DisplayUrlSources {
  readLocal: (path: string) => Promise<string | null>;
  sign: (storagePath: string) => Promise<string | null>;
}

export const defaultSources: DisplayUrlSources = { readLocal: readLocalFileAsBlobUrl, sign: (p) => getSignedUrl(p) };

export async function resolveDisplayUrl(row: Row, sources: DisplayUrlSources = defaultSources): Promise<ResolvedUrl> {
  const path = row.file_path ?? '';
  if (/^(blob:|http)/.test(path)) return { url: path, owned: false };
  if (path) {
    const local = await sources.readLocal(path).catch(() => null);
    if (local) return { url: local, owned: local.startsWith('blob:') && local !== path };
  }
  if (row.storage_path) {
    const signed = await sources.sign(row.storage_path).catch(() => null);
    if (signed) return { url: signed, owned: false };
  }
  return { url: null, owned: false };
}

export const displayUrlKey = (rows: readonly Row[]): string =>
  rows.map((r) => `${r.id}\u0000${r.file_path ?? ''}\u0000${r.storage_path ?? ''}`).join('\u0001');

export interface GalleryDisplayUrls {
  urls: Record<number, string>;
  unavailable: ReadonlySet<number>;
  retry(row: Row): Promise<void>;
}

export function useGalleryDisplayUrls(rows: readonly Row[], sources: DisplayUrlSources = defaultSources): GalleryDisplayUrls {
  const [urls, setUrls] = useState<Record<number, string>>({});
  const [unavailable, setUnavailable] = useState<ReadonlySet<number>>(new Set());
  const run = useRef(0);
  const owned = useRef<string[]>([]);
  const key = displayUrlKey(rows);
  const rowsRef = useRef(rows);
  useEffect(() => {
    rowsRef.current = rows;
  });

  useEffect(() => {
    const mine = ++run.current;
    const made: string[] = [];
    void (async () => {
      const results = await Promise.all(rowsRef.current.map((r) => resolveDisplayUrl(r, sources)));
      for (const r of results) if (r.owned && r.url) made.push(r.url);
      if (mine !== run.current) {
        made.forEach((u) => URL.revokeObjectURL(u));
        return;
      }
      const next: Record<number, string> = {};
      const missing = new Set<number>();
      rowsRef.current.forEach((row, i) => {
        const url = results[i]?.url;
        if (url) next[row.id] = url;
        else missing.add(row.id);
      });
      const previous = owned.current;
      owned.current = made;
      setUrls(next);
      setUnavailable(missing);
      previous.forEach((u) => URL.revokeObjectURL(u));
    })();
  }, [key, sources]);

  useEffect(
    () => () => {
      run.current++;
      owned.current.forEach((u) => URL.revokeObjectURL(u));
      owned.current = [];
    },
    [],
  );

  const retry = useCallback(
    async (row: Row) => {
      const mine = run.current;
      setUnavailable((s) => {
        const next = new Set(s);
        next.delete(row.id);
        return next;
      });
      const signed = row.storage_path ? await sources.sign(row.storage_path).catch(() => null) : null;
      if (mine !== run.current) return;
      if (signed) setUrls((u) => ({ ...u, [row.id]: signed }));
      else setUnavailable((s) => new Set(s).add(row.id));
    },
    [sources],
  );

  return { urls, unavailable, retry };
}
