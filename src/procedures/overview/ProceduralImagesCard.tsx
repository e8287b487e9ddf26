/** Every surgeon's step reference pictures of the procedure, one at a time, with a way to re-link a lost file. */
import { useEffect, useRef, useState } from 'react';
import { getMediaById, getMediaForProcedure } from '../../db/repositories';
import type { MediaItem } from '../../db/types';
import { readLocalFileAsBlobUrl, uploadMediaBytes } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { hasNativeBridge } from '../../platform/bridge';
import { pickFile } from '../../platform/files';
import { useStore } from '../../store';

export const REFERENCE_CONTEXT = 'steps_reference';
const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp'];

/** A row's picture address: its local file, else a signed address of its cloud copy, else none. */
export async function referenceImageSource(row: Pick<MediaItem, 'file_path' | 'storage_path'>): Promise<string | null> {
  const local = row.file_path ? await readLocalFileAsBlobUrl(row.file_path).catch(() => null) : null;
  if (local) return local;
  return row.storage_path ? getSignedUrl(row.storage_path).catch(() => null) : null;
}

const hasFile = (m: MediaItem) => !!(m.file_path || m.storage_path);

/** Mounted with the procedure id as its key, so another procedure starts afresh. */
export function ProceduralImagesCard({ onOpen }: { onOpen: (src: string) => void }) {
  const procId = useStore((s) => s.selectedProcId);
  const [rows, setRows] = useState<MediaItem[]>([]);
  const [index, setIndex] = useState(0);
  const [sources, setSources] = useState<Record<number, string | null>>({});
  const [failed, setFailed] = useState<Record<number, boolean>>({});
  const fileInput = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    if (!procId) return;
    let current = true;
    getMediaForProcedure(procId, REFERENCE_CONTEXT, null)
      .catch(() => [])
      .then((found) => current && setRows(found.filter(hasFile)));
    return () => {
      current = false;
    };
  }, [procId]);

  const row = rows[Math.min(index, rows.length - 1)] ?? null;
  useEffect(() => {
    if (!row || row.id in sources) return;
    let current = true;
    void referenceImageSource(row).then((src) => current && setSources((s) => ({ ...s, [row.id]: src })));
    return () => {
      current = false;
    };
  }, [row, sources]);

  const shown = row ? (sources[row.id] ?? null) : null;
  const missing = !!row && row.id in sources && (!shown || failed[row.id]);

  const relinked = (id: number, src: string | null) => {
    setSources((s) => ({ ...s, [id]: src }));
    setFailed((f) => ({ ...f, [id]: false }));
  };
  const relinkFromBytes = async (target: MediaItem, fileName: string, bytes: Blob | Uint8Array) => {
    const s = useStore.getState();
    const ok = await uploadMediaBytes(target.id, {
      bytes,
      fileName,
      procId: target.procedure_id ?? procId,
      context: target.context,
      userId: s.authUser?.id ?? null,
      updateMediaMeta: (mediaId, fields) => useStore.getState().updateMediaMeta(mediaId, { ...fields }),
    });
    if (!ok) {
      console.warn('Re-link upload failed');
      return;
    }
    const fresh = await getMediaById(target.id);
    if (fresh) setRows((list) => list.map((r) => (r.id === fresh.id ? fresh : r)));
    relinked(target.id, fresh?.storage_path ? await getSignedUrl(fresh.storage_path) : null);
  };
  const relink = async (target: MediaItem) => {
    try {
      if (!hasNativeBridge()) {
        fileInput.current?.click();
        return;
      }
      const picked = await pickFile({ extensions: IMAGE_EXTENSIONS, filterName: 'Images', withBytes: true });
      if (!picked) return;
      if (picked.localPath) {
        await useStore.getState().updateMediaMeta(target.id, { file_path: picked.localPath, file_name: picked.fileName });
        setRows((list) => list.map((r) => (r.id === target.id ? { ...r, file_path: picked.localPath, file_name: picked.fileName } : r)));
        relinked(target.id, await readLocalFileAsBlobUrl(picked.localPath));
      } else if (picked.bytes) {
        await relinkFromBytes(target, picked.fileName, picked.bytes);
      }
    } catch (e) {
      console.error('Re-link failed:', e);
    }
  };

  if (rows.length === 0) return <p className="overview-empty">No procedural images uploaded yet.</p>;
  return (
    <div className="procedural-images">
      <div className="procedural-frame">
        {missing ? (
          <div className="procedural-missing">
            <span aria-hidden="true">⚠️</span>
            <span>Image file not found</span>
            <button type="button" className="btn btn-sm" onClick={() => row && void relink(row)}>
              Re-link file…
            </button>
          </div>
        ) : shown ? (
          <img
            src={shown}
            alt={row?.file_name ?? ''}
            className="procedural-img"
            onClick={() => onOpen(shown)}
            onError={() => row && setFailed((f) => ({ ...f, [row.id]: true }))}
          />
        ) : null}
      </div>
      {rows.length > 1 ? (
        <div className="procedural-nav">
          <button type="button" className="btn btn-sm" aria-label="Previous picture" disabled={index <= 0} onClick={() => setIndex((i) => Math.max(0, i - 1))}>
            ‹
          </button>
          <span className="procedural-count">
            {index + 1} / {rows.length}
          </span>
          <button type="button" className="btn btn-sm" aria-label="Next picture" disabled={index >= rows.length - 1} onClick={() => setIndex((i) => Math.min(rows.length - 1, i + 1))}>
            ›
          </button>
        </div>
      ) : null}
      <input
        ref={fileInput}
        type="file"
        accept="image/png,image/jpeg,image/gif,image/webp"
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file && row) void relinkFromBytes(row, file.name, file).catch((err) => console.error('Re-link failed:', err));
        }}
      />
    </div>
  );
}
