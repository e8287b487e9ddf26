/** Settings → Media Library: every media row of the open vault, with sizes, search, filter, rename, delete and preview. */
import { Eye, FolderOpen, Pencil, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getAllMedia, type MediaItem } from '../../db';
import { hasNativeBridge } from '../../platform/bridge';
import { nativeConfirm } from '../../platform/files';
import { useStore } from '../../store';
import { ContextMenu } from '../../ui/ContextMenu';
import { MediaFileIcon } from './MediaFileIcon';
import { MediaLibraryPreview } from './MediaLibraryPreview';
import {
  contextLabelOf, contextsOf, displayNameOf, downloadMediaCopy, formatFileSize, isOpenableDocument, localFileSizes, matchesFilter, mediaUsers,
  renamedFileName,
} from './mediaLibrary';

/**
 * Asks before deleting; only an explicit yes counts. The question names what
 * still uses the file, so the answer is given knowing it.
 */
export async function confirmMediaDelete(name: string, users: readonly string[] = []): Promise<boolean> {
  const short = `Delete "${name}"?`;
  const still = users.length > 0 ? `\n\nIt is still used by ${users.join(', ')}, which will lose it.` : '';
  if (hasNativeBridge()) {
    try {
      return await nativeConfirm(`${short}${still}\n\nThis removes the file permanently from the app.`, { action: 'Delete', title: 'Delete File' });
    } catch {
      // no native box: the page's own question below
    }
  }
  try {
    return window.confirm(`${short}${still}`) === true;
  } catch {
    return false;
  }
}

interface Menu {
  x: number;
  y: number;
  row: MediaItem;
}

export function MediaLibrarySection() {
  const [rows, setRows] = useState<MediaItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [sizes, setSizes] = useState<Record<number, number>>({});
  const [deletingId, setDeletingId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [context, setContext] = useState('all');
  const [preview, setPreview] = useState<MediaItem | null>(null);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [editText, setEditText] = useState('');
  const [menu, setMenu] = useState<Menu | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const editField = useRef<HTMLInputElement | null>(null);
  const run = useRef(0);

  // Shows the rows read, then their sizes; a newer read supersedes a running one.
  const show = useCallback(async (read: MediaItem[], mine: number) => {
    if (mine !== run.current) return;
    setRows(read);
    setLoading(false);
    const found = hasNativeBridge() ? await localFileSizes(read) : {};
    if (mine === run.current) setSizes(found);
  }, []);

  const fetchRows = useCallback(() => {
    const mine = ++run.current;
    getAllMedia()
      .catch((e: unknown) => {
        console.warn('[Selvane] The media library could not be read:', e instanceof Error ? e.message : String(e));
        return [] as MediaItem[];
      })
      .then((read) => show(read ?? [], mine));
  }, [show]);

  useEffect(() => {
    fetchRows();
  }, [fetchRows]);

  const refresh = () => {
    setLoading(true);
    fetchRows();
  };

  useEffect(() => {
    if (editingId === null) return;
    const t = setTimeout(() => editField.current?.select(), 50);
    return () => clearTimeout(t);
  }, [editingId]);

  const startRename = (row: MediaItem) => {
    setMenu(null);
    setEditingId(row.id);
    setEditText(displayNameOf(row.file_name));
  };

  const commitRename = async (row: MediaItem) => {
    const text = editText.trim();
    setEditingId(null);
    if (!text || text === displayNameOf(row.file_name)) return;
    const name = renamedFileName(row.file_name, text);
    if (name === displayNameOf(row.file_name)) return;
    try {
      await useStore.getState().updateMediaMeta(row.id, { file_name: name });
      setRows((rs) => rs.map((r) => (r.id === row.id ? { ...r, file_name: name } : r)));
    } catch (e) {
      console.warn('[Selvane] Renaming the file failed:', e instanceof Error ? e.message : String(e));
    }
  };

  const remove = async (row: MediaItem) => {
    setMenu(null);
    const name = displayNameOf(row.file_name);
    setDeleteError(null);
    let users: string[];
    try {
      users = await mediaUsers(row);
    } catch (e) {
      setDeleteError(`"${name}" was not deleted: what uses it could not be checked (${e instanceof Error ? e.message : String(e)}).`);
      return;
    }
    if (!(await confirmMediaDelete(name, users))) return;
    setDeletingId(row.id);
    try {
      await useStore.getState().deleteMedia(row.id);
      setRows((rs) => rs.filter((r) => r.id !== row.id));
      setSizes(({ [row.id]: _gone, ...rest }) => rest);
    } catch (e) {
      setDeleteError(`"${name}" could not be deleted: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setDeletingId(null);
    }
  };

  const listed = rows.filter((r) => matchesFilter(r, context, search));
  const total = Object.values(sizes).reduce((n, s) => n + s, 0);

  let body;
  if (loading) body = <p className="medialib-empty">Loading…</p>;
  else if (listed.length === 0) body = <p className="medialib-empty">{rows.length === 0 ? 'No media files uploaded yet.' : 'No files match the current filter.'}</p>;
  else
    body = (
      <ul className="medialib-list" aria-label="Media files">
        {listed.map((row) => {
          const name = displayNameOf(row.file_name);
          const doc = isOpenableDocument(row);
          const size = sizes[row.id];
          return (
            <li
              key={row.id}
              className={`medialib-row${deletingId === row.id ? ' deleting' : ''}`}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ x: e.clientX, y: e.clientY, row });
              }}
            >
              <MediaFileIcon fileName={row.file_name} />
              <div className="medialib-row-text">
                {editingId === row.id ? (
                  <input
                    ref={editField}
                    type="text"
                    className="settings-input medialib-rename"
                    aria-label="File name"
                    value={editText}
                    autoFocus
                    onChange={(e) => setEditText(e.target.value)}
                    onBlur={() => void commitRename(row)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') void commitRename(row);
                      else if (e.key === 'Escape') setEditingId(null);
                    }}
                  />
                ) : (
                  <span className={`medialib-name${doc ? ' doc' : ''}`} title="Double-click to rename" onDoubleClick={() => startRename(row)}>
                    {name}
                  </span>
                )}
                <span className="medialib-meta">
                  {row.procedure_name || row.procedure_id || '—'} · {contextLabelOf(row.context)}
                  {size !== undefined && ` · ${formatFileSize(size)}`}
                </span>
              </div>
              {doc && (
                <button type="button" className="medialib-download" title="Download" aria-label="Download" onClick={() => void downloadMediaCopy(row, row.file_name)}>
                  ⬇
                </button>
              )}
              <button type="button" className="settings-btn settings-btn-small" onClick={() => setPreview(row)}>
                Preview
              </button>
              <button
                type="button"
                className="settings-btn settings-btn-small settings-btn-danger"
                disabled={deletingId === row.id}
                onClick={() => void remove(row)}
              >
                {deletingId === row.id ? '…' : 'Delete'}
              </button>
            </li>
          );
        })}
      </ul>
    );

  return (
    <div className="settings-card">
      <div className="medialib-head">
        <div>
          <h3 className="settings-card-title">
            <FolderOpen size={16} aria-hidden="true" /> Media Library
          </h3>
          <p className="settings-card-text">All files uploaded into the app. Files are stored in the app data directory.</p>
        </div>
        <div className="medialib-count">
          {rows.length} files
          {total > 0 && <span className="medialib-total">{formatFileSize(total)}</span>}
        </div>
      </div>
      <div className="medialib-controls">
        <input
          type="text"
          className="settings-input medialib-search"
          placeholder="Search files or procedures…"
          data-view-search=""
          aria-label="Search files or procedures"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select className="settings-input medialib-filter" aria-label="File type" value={context} onChange={(e) => setContext(e.target.value)}>
          <option value="all">All types</option>
          {contextsOf(rows).map((c) => (
            <option key={c} value={c}>
              {contextLabelOf(c)}
            </option>
          ))}
        </select>
        <button type="button" className="settings-btn" disabled={loading} onClick={refresh}>
          {loading ? '…' : '↻ Refresh'}
        </button>
      </div>
      {deleteError && <p className="settings-result error">{deleteError}</p>}
      {body}
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          items={[
            { label: ' Preview', icon: Eye, action: () => setPreview(menu.row) },
            { label: ' Rename', icon: Pencil, action: () => startRename(menu.row) },
            { type: 'separator' },
            { label: ' Delete', icon: Trash2, danger: true, action: () => void remove(menu.row) },
          ]}
        />
      )}
      {preview && <MediaLibraryPreview row={preview} onClose={() => setPreview(null)} />}
    </div>
  );
}
