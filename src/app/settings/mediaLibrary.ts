/** The rules of the settings media library: names, kinds, sizes, labels and the filter. */
import { getAllMedia, getAllNotePages, rawQuery, type MediaItem } from '../../db';
import { repairMediaPath } from '../../lib/media';
import { invoke } from '../../platform/bridge';
import { saveFileCopy } from '../../platform/files';

export const mediaContextLabels: Record<string, string> = {
  steps_reference: 'Procedure Steps',
  position: 'Positioning',
  draping: 'Draping / Setup',
  positioning: 'Positioning',
  xray_preop: 'X-Ray (Pre-op)',
  xray_intraop: 'X-Ray (Intra-op)',
  xray_postop: 'X-Ray (Post-op)',
  evidence: 'Evidence',
  video: 'Video',
  technique_guide: 'Technique Guide',
  postop_imaging: 'Post-Op Imaging',
  procedure: 'General',
};

export type PreviewKind = 'pdf' | 'docx' | 'image' | 'video' | 'other';

const PREVIEW_KINDS: Record<string, PreviewKind> = {
  pdf: 'pdf',
  docx: 'docx',
  doc: 'docx',
  jpg: 'image',
  jpeg: 'image',
  png: 'image',
  gif: 'image',
  webp: 'image',
  mp4: 'video',
  mov: 'video',
  avi: 'video',
  mkv: 'video',
  webm: 'video',
};

export function previewKindOf(fileName: string | null | undefined): PreviewKind {
  const name = fileName ?? '';
  const dot = name.lastIndexOf('.');
  return dot < 0 ? 'other' : (PREVIEW_KINDS[name.slice(dot + 1).toLowerCase()] ?? 'other');
}

/** The stored name without the staging prefix ("1718000000000_Scan.pdf" → "Scan.pdf"). */
export function displayNameOf(fileName: string | null | undefined): string {
  return (fileName ?? '').replace(/^\d+_/, '');
}

export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !(bytes > 0)) return '—';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1073741824) return `${(bytes / 1048576).toFixed(1)} MB`;
  return `${(bytes / 1073741824).toFixed(2)} GB`;
}

export const contextLabelOf = (context: string | null | undefined): string =>
  context ? (mediaContextLabels[context] ?? context) : '—';

/** The contexts that occur among the rows, in the order of first occurrence. */
export function contextsOf(rows: readonly Pick<MediaItem, 'context'>[]): string[] {
  const seen: string[] = [];
  for (const r of rows) if (r.context && !seen.includes(r.context)) seen.push(r.context);
  return seen;
}

export function matchesFilter(row: Pick<MediaItem, 'context' | 'file_name' | 'procedure_name'>, context: string, search: string): boolean {
  if (context !== 'all' && row.context !== context) return false;
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return (row.file_name ?? '').toLowerCase().includes(q) || (row.procedure_name ?? '').toLowerCase().includes(q);
}

/** The row's document kinds open in a viewer (and offer a download) when there is a file to read. */
export function isOpenableDocument(row: Pick<MediaItem, 'file_name' | 'file_path' | 'storage_path'>): boolean {
  const kind = previewKindOf(row.file_name);
  return (kind === 'pdf' || kind === 'docx') && !!(row.file_path || row.storage_path);
}

/** Sizes of the rows' local files, by media id; a file that cannot be read gets none. */
export async function localFileSizes(rows: readonly Pick<MediaItem, 'id' | 'file_path'>[]): Promise<Record<number, number>> {
  const sizes: Record<number, number> = {};
  await Promise.all(
    rows
      .filter((r) => r.file_path && !/^(blob:|https?:|data:)/i.test(r.file_path))
      .map(async (r) => {
        try {
          sizes[r.id] = (await invoke('plugin:fs|stat', { path: repairMediaPath(r.file_path) })).size;
        } catch {
          // a missing or unreadable file simply shows no size
        }
      }),
  );
  return sizes;
}

/** Saves a copy of the row's file where the user chooses, under the name without its staging prefix. */
export async function downloadMediaCopy(row: Pick<MediaItem, 'file_path' | 'storage_path'>, name: string): Promise<void> {
  try {
    await saveFileCopy({ sourcePath: row.file_path || null, storagePath: row.storage_path, suggestedName: displayNameOf(name || 'download') || 'download' });
  } catch (e) {
    console.error('Download failed:', e);
  }
}

const extensionOf = (name: string): string => {
  const dot = name.lastIndexOf('.');
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1) : '';
};

/**
 * The name a rename stores: as typed when it ends in the file's extension
 * (any letter case), else with the file's extension added, so a PDF stays a
 * PDF. A file without an extension takes the name as typed.
 */
export function renamedFileName(current: string | null | undefined, typed: string): string {
  const ext = extensionOf(displayNameOf(current));
  if (!ext || extensionOf(typed).toLowerCase() === ext.toLowerCase()) return typed;
  return `${typed}.${ext}`;
}

type Referenced = Pick<MediaItem, 'id' | 'file_path' | 'storage_path'>;

/**
 * What else in the open vault still uses a media row's file: note pages
 * that show it or attach it, X-ray plans drawn over it, and other rows that
 * share its file (borrowed copies). One phrase per user, e.g. `note page "Knee"`.
 */
export async function mediaUsers(row: Referenced): Promise<string[]> {
  const [pages, media, plans] = await Promise.all([
    getAllNotePages(),
    getAllMedia(),
    rawQuery<{ media_id: number; layer_data: string | null }>('SELECT media_id, layer_data FROM image_annotations WHERE media_id != ?', [row.id]),
  ]);
  const marks = [row.file_path, row.storage_path].filter((p): p is string => !!p);
  const mentions = (text: string | null | undefined) => !!text && marks.some((m) => text.includes(JSON.stringify(m).slice(1, -1)));
  const users: string[] = [];
  for (const page of pages) {
    const shows = new RegExp(`"mediaId"\\s*:\\s*"?${row.id}\\b`).test(page.content ?? '');
    if (shows || mentions(page.content) || mentions(page.attachments)) users.push(`note page "${page.title}"`);
  }
  const nameOf = (id: number) => displayNameOf(media.find((m) => m.id === id)?.file_name) || 'a picture';
  for (const plan of plans) {
    try {
      const overlay = JSON.parse(plan.layer_data ?? '{}') as { planMediaId?: unknown };
      if (Number(overlay?.planMediaId) === row.id) users.push(`the plan on "${nameOf(plan.media_id)}"`);
    } catch {
      // an unreadable layer names nothing
    }
  }
  for (const m of media) {
    if (m.id === row.id) continue;
    if ((row.file_path && m.file_path === row.file_path) || (row.storage_path && m.storage_path === row.storage_path)) {
      users.push(`the copy "${displayNameOf(m.file_name)}" in ${m.procedure_name || m.procedure_id || 'another list'}`);
    }
  }
  return users;
}
