/**
 * The media rows and picture planning layers of the open procedure, the
 * custom sections of the Evidence and Videos libraries, and the note
 * sections and pages. Every action follows the write rule (writeRule.ts);
 * all queue their cloud change at once except `pushCustomSectionContent`,
 * which goes through the per-key delay.
 *
 * Removing a stored file is part of deleting its row: a media row's local
 * copy and cloud object go with it, and so do those of every file of a
 * deleted custom section (each queued as a `media` delete, or other devices
 * would pull the rows back as orphans). These removals never fail an action.
 */
import * as db from '../db';
import type { CustomSection, ImageAnnotation, MediaItem, MediaUpdate, NotePage, NotePageUpdate, NoteSection } from '../db';
import { ensureCloudId, mediaCloudId } from '../lib/media';
import { deleteFromStorage } from '../lib/storage';
import { removeStagedFile } from '../platform/files';
import { customSectionDelayKey } from './debounce';
import { applyWrite, queueCloudChanges, runUnwaited, type QueuedChange } from './writeRule';
import type { AppState, StoreGet, StoreSet, StoreSlice } from './types';

export interface AddMediaInput {
  filePath: string;
  fileName: string;
  context?: string;
}

export interface MediaActions {
  /** Reads the open procedure's media (every context, as the operating surgeon sees them) and both picture id lists. */
  loadMedia(procId: string): Promise<void>;
  /** Adds a media row and answers its id. Note pictures ("notes") belong to no procedure and no surgeon. */
  addMedia(input: AddMediaInput): Promise<number | null>;
  deleteMedia(mediaId: number): Promise<void>;
  updateMediaMeta(mediaId: number, fields: MediaUpdate & Record<string, unknown>): Promise<void>;
  /** Gives each listed row its sort order in one vault write and one store change, and queues each row's push. */
  reorderMedia(order: readonly { id: number; sort_order: number }[]): Promise<void>;
  getImageAnnotation(mediaId: number): Promise<ImageAnnotation | null>;
  saveImageAnnotation(mediaId: number, layerData: ImageAnnotation): Promise<void>;
  deleteImageAnnotation(mediaId: number): Promise<void>;

  /** Creates a custom library section and answers its id. */
  addCustomSection(name: string, type?: 'evidence' | 'video' | string): Promise<string>;
  renameCustomSection(sectionId: string, name: string): Promise<void>;
  /** Deletes the section with its files (rows, local copies, cloud objects). */
  deleteCustomSection(sectionId: string): Promise<void>;
  /** Pushes the section's row as the vault holds it once the section's edits pause. Returns at once. */
  pushCustomSectionContent(sectionId: string): void;
  saveLibrarySectionContent(sectionId: string, content: db.CustomSectionContent): Promise<void>;
  saveLibraryVideoLinks(sectionId: string, content: { videoLinks: db.VideoLink[] }): Promise<void>;
  /** Queues the push of the section's row as the vault holds it now (nothing when it is gone). */
  _queueSectionPush(sectionId: string): Promise<void>;

  /** Creates and selects a note section; answers its id. */
  addNoteSection(name: string): Promise<string>;
  renameNoteSection(sectionId: string, name: string): Promise<void>;
  deleteNoteSection(sectionId: string): Promise<void>;
  /** Creates and opens a note page; answers its id. */
  addNotePage(sectionId: string, title?: string): Promise<string>;
  /** Saves a page's fields; a page no longer in `notePages` (deleted meanwhile) is left alone. */
  updateNotePage(pageId: string, fields: NotePageUpdate): Promise<void>;
  deleteNotePage(pageId: string): Promise<void>;
}

declare module './types' {
  interface StoreActions extends MediaActions {}
}

export const UNTITLED_PAGE = 'Untitled Page';
export const EMPTY_NOTE_CONTENT = '{}';

/** The columns of a media row that `updateMediaMeta` may change. */
export const MEDIA_META_FIELDS = db.MEDIA_UPDATABLE;

/**
 * "<prefix><ms>", the next free millisecond when the current one is taken
 * (two sections made within one millisecond would otherwise share an id).
 */
export function timeId(prefix: string, taken: Iterable<string>, now: number = Date.now()): string {
  const used = new Set(taken);
  let ms = now;
  while (used.has(`${prefix}${ms}`)) ms++;
  return `${prefix}${ms}`;
}

function pickMediaMeta(fields: Record<string, unknown>): MediaUpdate {
  const out: Record<string, unknown> = {};
  for (const k of MEDIA_META_FIELDS) if (k in fields && fields[k] !== undefined) out[k] = fields[k];
  return out as MediaUpdate;
}

/** The cloud id a media row is pushed under; in the shell one is made when missing. */
async function cloudIdOf(row: MediaItem): Promise<string> {
  return db.isDesktopShell() ? ensureCloudId('media', row.id) : mediaCloudId(row);
}

/** The row with its cloud id, as a `media` push carries it. */
async function pushableMediaRow(mediaId: number): Promise<MediaItem | null> {
  const row = await db.getMediaById(mediaId);
  if (!row) return null;
  return { ...row, cloud_id: await cloudIdOf(row) };
}

const mediaPush = (userId: string, row: MediaItem | null): QueuedChange | null =>
  row ? { entity: 'media', op: 'push', payload: { userId, row } } : null;

const mediaDelete = (userId: string, row: MediaItem): QueuedChange => ({
  entity: 'media',
  op: 'delete',
  payload: { userId, id: mediaCloudId(row) },
});

/** Removes a deleted row's local copy (in the shell) and, when signed in, its cloud object; never waited for. */
function removeStoredFiles(get: StoreGet, rows: readonly MediaItem[]): void {
  const signedIn = !!get().authUser?.id;
  for (const row of rows) {
    if (row.file_path && db.isDesktopShell()) runUnwaited('removing a local file', removeStagedFile(row.file_path));
    if (row.storage_path && signedIn) runUnwaited('deleting a stored object', deleteFromStorage(row.storage_path));
  }
}

/**
 * The deleted row's files that no other row still names: a row copied from
 * another surgeon's template shares its file and stored object with the
 * template's row, and removing them would leave that row without its picture.
 */
async function withoutSharedFiles(row: MediaItem): Promise<MediaItem> {
  if (!row.file_path && !row.storage_path) return row;
  let others: MediaItem[];
  try {
    others = (await db.getAllMedia()).filter((m) => m.id !== row.id);
  } catch {
    // Unknown: keep the files rather than risk another row's.
    return { ...row, file_path: '', storage_path: null };
  }
  return {
    ...row,
    file_path: row.file_path && others.some((m) => m.file_path === row.file_path) ? '' : row.file_path,
    storage_path: row.storage_path && others.some((m) => m.storage_path === row.storage_path) ? null : row.storage_path,
  };
}

async function readMediaLists(procId: string, surgeonId: string | null) {
  const [media, annotatedImageIds, planImageIds] = await Promise.all([
    db.getMediaForProcedure(procId, null, surgeonId),
    db.getAnnotatedImageIds(procId),
    db.getPlanImageIds(procId),
  ]);
  return { media, annotatedImageIds, planImageIds };
}

/** The open procedure's lists read again; nothing without an open procedure. */
async function reloadMediaLists(get: StoreGet, set: StoreSet): Promise<void> {
  const { selectedProcId, activeSurgeonId } = get();
  if (!selectedProcId) return;
  set(await readMediaLists(selectedProcId, activeSurgeonId));
}

/** Re-reads the plan ids without waiting; a failure is only logged. */
function refreshPlanIds(get: StoreGet, set: StoreSet): void {
  const procId = get().selectedProcId;
  if (!procId) return;
  runUnwaited(
    'reading the planned pictures',
    db.getPlanImageIds(procId).then((planImageIds) => {
      if (get().selectedProcId === procId) set({ planImageIds });
    }),
  );
}

const sectionPush = (userId: string, row: CustomSection | undefined): QueuedChange | null =>
  row ? { entity: 'custom_sections', op: 'push', payload: { userId, row } } : null;

async function readSection(sectionId: string): Promise<CustomSection | undefined> {
  return (await db.getCustomSections()).find((s) => s.id === sectionId);
}

/** (Re)starts the section's delay; when it ends the row is read again and pushed. */
function delaySectionPush(get: StoreGet, sectionId: string): Promise<void> {
  return queueCloudChanges(get, async (userId) => sectionPush(userId, await readSection(sectionId)), {
    delayKey: customSectionDelayKey(sectionId),
    rebuildWhenDue: true,
  });
}

const byOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

/** The selection once a note section is gone: the first remaining section, the page closed when it was the section's. */
function selectionAfterSectionDelete(s: AppState, sectionId: string, remaining: NoteSection[]): Partial<AppState> {
  const out: Partial<AppState> = {};
  if (s.selectedNoteSectionId === sectionId) out.selectedNoteSectionId = remaining[0]?.id ?? null;
  const open = s.notePages.find((p) => p.id === s.selectedNotePageId);
  if (open && open.section_id === sectionId) out.selectedNotePageId = null;
  return out;
}

/** The page to open once the open page is gone: the first remaining page of the selected section. */
function pageAfterPageDelete(s: AppState, pageId: string, remaining: NotePage[]): Partial<AppState> {
  if (s.selectedNotePageId !== pageId) return {};
  const first = remaining.filter((p) => p.section_id === s.selectedNoteSectionId).sort(byOrder)[0];
  return { selectedNotePageId: first?.id ?? null };
}

function contentText(content: NotePageUpdate['content']): string {
  return typeof content === 'string' ? content : JSON.stringify(content ?? {});
}

export const mediaActions: StoreSlice<MediaActions> = (set, get) => ({
  // ---- media and picture planning layers

  loadMedia: async (procId) => {
    set(await readMediaLists(procId, get().activeSurgeonId));
  },

  addMedia: async ({ filePath, fileName, context = 'procedure' }) => {
    const { selectedProcId, activeSurgeonId } = get();
    // A note picture belongs to its page, not to whatever procedure is open:
    // filed under one, it would go when that procedure is deleted.
    const loose = context === 'notes';
    const input: db.MediaInput = {
      procedureId: loose ? null : selectedProcId,
      surgeonId: loose ? null : activeSurgeonId,
      filePath,
      fileName,
      context,
    };
    const { id, row } = await applyWrite(get, {
      write: async () => {
        const newId = await db.addMedia(input);
        return { id: newId, row: newId === null ? null : await pushableMediaRow(newId) };
      },
      changes: (userId, r) => mediaPush(userId, r.row),
      waitForQueue: true,
    });
    if (row && selectedProcId && !loose) await reloadMediaLists(get, set);
    return id;
  },

  deleteMedia: async (mediaId) => {
    const row = await applyWrite(get, {
      write: async () => {
        const found = await db.getMediaById(mediaId);
        await db.deleteMedia(mediaId);
        return found;
      },
      changes: (userId, found) => (found ? mediaDelete(userId, found) : null),
      waitForQueue: true,
    });
    if (row) removeStoredFiles(get, [await withoutSharedFiles(row)]);
    await reloadMediaLists(get, set);
  },

  updateMediaMeta: async (mediaId, fields) => {
    const picked = pickMediaMeta(fields);
    await applyWrite(get, {
      write: async () => {
        await db.updateMediaMeta(mediaId, picked);
        return pushableMediaRow(mediaId);
      },
      update: () => set((s) => ({ media: s.media.map((m) => (m.id === mediaId ? { ...m, ...picked } : m)) })),
      changes: (userId, row) => mediaPush(userId, row),
      waitForQueue: true,
    });
  },

  reorderMedia: async (order) => {
    const places = new Map(order.map((o) => [o.id, o.sort_order]));
    if (places.size === 0) return;
    const ids = [...places.keys()];
    await applyWrite(get, {
      write: async () => {
        await db.batchUpdateMediaSortOrder(ids.map((id) => ({ id, sortOrder: places.get(id)! })));
        const rows: MediaItem[] = [];
        for (const id of ids) {
          const row = await pushableMediaRow(id);
          if (row) rows.push(row);
        }
        return rows;
      },
      update: () => set((s) => ({ media: s.media.map((m) => (places.has(m.id) ? { ...m, sort_order: places.get(m.id)! } : m)) })),
      changes: (userId, rows) => rows.flatMap((row) => mediaPush(userId, row) ?? []),
      waitForQueue: true,
    });
  },

  getImageAnnotation: (mediaId) => db.getImageAnnotation(mediaId),

  saveImageAnnotation: async (mediaId, layerData) => {
    await applyWrite(get, {
      write: async () => {
        await db.saveImageAnnotation(mediaId, layerData);
        const media = await db.getMediaById(mediaId);
        return media ? await cloudIdOf(media) : null;
      },
      update: () => set((s) => (s.annotatedImageIds.includes(mediaId) ? {} : { annotatedImageIds: [...s.annotatedImageIds, mediaId] })),
      changes: (userId, cloudMediaId) => ({
        entity: 'image_annotations',
        op: 'push',
        payload: { userId, mediaId, ...(cloudMediaId ? { cloudMediaId } : {}), layerData },
      }),
    });
    refreshPlanIds(get, set);
  },

  deleteImageAnnotation: async (mediaId) => {
    await applyWrite(get, {
      write: async () => {
        const media = await db.getMediaById(mediaId);
        await db.deleteImageAnnotation(mediaId);
        return media ? mediaCloudId(media) : null;
      },
      update: () => set((s) => ({ annotatedImageIds: s.annotatedImageIds.filter((id) => id !== mediaId) })),
      changes: (userId, cloudMediaId) => ({
        entity: 'image_annotations',
        op: 'delete',
        payload: { userId, mediaId, ...(cloudMediaId ? { cloudMediaId } : {}) },
      }),
    });
    refreshPlanIds(get, set);
  },

  // ---- custom library sections

  addCustomSection: async (name, type = 'evidence') => {
    const { id, sections } = await applyWrite(get, {
      write: async () => {
        const existing = await db.getCustomSections();
        const sortOrder = existing.length === 0 ? 0 : Math.max(...existing.map((s) => s.sort_order)) + 10;
        const newId = timeId('cs_', existing.map((s) => s.id));
        await db.createCustomSection({ id: newId, name, sortOrder, sectionType: type });
        return { id: newId, sortOrder, sections: await db.getCustomSections() };
      },
      changes: (userId, r) => ({
        entity: 'custom_sections',
        op: 'push',
        payload: { userId, row: { id: r.id, name, sort_order: r.sortOrder, section_type: type } },
      }),
    });
    set({ customSections: sections });
    return id;
  },

  renameCustomSection: async (sectionId, name) => {
    // The rename and its (delayed) push commit together.
    await applyWrite(get, {
      write: async () => {
        await db.renameCustomSection(sectionId, name);
        return readSection(sectionId);
      },
      update: () => set((s) => ({ customSections: s.customSections.map((c) => (c.id === sectionId ? { ...c, name } : c)) })),
      changes: (userId, row) => {
        const change = sectionPush(userId, row);
        return change ? { ...change, edited: ['name'] } : null;
      },
      delayKey: customSectionDelayKey(sectionId),
    });
  },

  deleteCustomSection: async (sectionId) => {
    const files = await applyWrite(get, {
      write: async () => {
        const rows = await db.getMediaForCustomSection(sectionId);
        // Each file with its annotations, then the section.
        for (const row of rows) await db.deleteMedia(row.id);
        await db.deleteCustomSection(sectionId);
        return rows;
      },
      update: () =>
        set((s) => ({
          customSections: s.customSections.filter((c) => c.id !== sectionId),
          ...(s.selectedEvidenceCustomSectionId === sectionId ? { selectedEvidenceCustomSectionId: null } : {}),
          ...(s.selectedVideoCustomSectionId === sectionId ? { selectedVideoCustomSectionId: null } : {}),
        })),
      changes: (userId, rows) => [
        { entity: 'custom_sections', op: 'delete', payload: { userId, id: sectionId } },
        ...rows.map((row) => mediaDelete(userId, row)),
      ],
    });
    removeStoredFiles(get, files);
  },

  pushCustomSectionContent: (sectionId) => {
    runUnwaited('queuing a section push', delaySectionPush(get, sectionId));
  },

  saveLibrarySectionContent: async (sectionId, content) => {
    await applyWrite(get, {
      write: async () => {
        await db.saveCustomSectionContent(sectionId, content);
        return readSection(sectionId);
      },
      changes: sectionPush,
    });
  },

  saveLibraryVideoLinks: async (sectionId, content) => {
    await applyWrite(get, {
      write: async () => {
        await db.saveVideoCustomSectionContent(sectionId, content);
        return readSection(sectionId);
      },
      changes: sectionPush,
    });
  },

  _queueSectionPush: (sectionId) =>
    queueCloudChanges(get, async (userId) => sectionPush(userId, await readSection(sectionId)), { waitForQueue: true }),

  // ---- note sections and pages

  addNoteSection: async (name) => {
    const sections = get().noteSections;
    const id = timeId('ns_', sections.map((s) => s.id));
    const sortOrder = (sections.length + 1) * 10;
    await applyWrite(get, {
      write: () => db.createNoteSection({ id, name, sortOrder }),
      update: () =>
        set((s) => ({
          noteSections: [...s.noteSections, { id, name, sort_order: sortOrder, created_at: new Date().toISOString() }],
          selectedNoteSectionId: id,
        })),
      changes: (userId) => ({ entity: 'note_sections', op: 'push', payload: { userId, row: { id, name, sort_order: sortOrder } } }),
    });
    return id;
  },

  renameNoteSection: async (sectionId, name) => {
    await applyWrite(get, {
      write: () => db.renameNoteSection(sectionId, name),
      update: () => set((s) => ({ noteSections: s.noteSections.map((n) => (n.id === sectionId ? { ...n, name } : n)) })),
      changes: (userId) => {
        const row = get().noteSections.find((n) => n.id === sectionId);
        return row ? { entity: 'note_sections', op: 'push', payload: { userId, row: { ...row, name } } } : null;
      },
    });
  },

  deleteNoteSection: async (sectionId) => {
    await applyWrite(get, {
      write: async () => {
        const stored = (await db.getNotePages(sectionId)).map((p) => p.id);
        const held = get()
          .notePages.filter((p) => p.section_id === sectionId)
          .map((p) => p.id);
        await db.deleteNoteSection(sectionId);
        return [...new Set([...stored, ...held])];
      },
      update: () =>
        set((s) => {
          const remaining = s.noteSections.filter((n) => n.id !== sectionId);
          return {
            ...selectionAfterSectionDelete(s, sectionId, remaining),
            noteSections: remaining,
            notePages: s.notePages.filter((p) => p.section_id !== sectionId),
          };
        }),
      changes: (userId, ids) => [
        { entity: 'note_sections', op: 'delete', payload: { userId, id: sectionId } },
        ...ids.map((id): QueuedChange => ({ entity: 'note_pages', op: 'delete', payload: { userId, id } })),
      ],
    });
  },

  addNotePage: async (sectionId, title = UNTITLED_PAGE) => {
    const pages = get().notePages;
    const id = timeId('np_', pages.map((p) => p.id));
    const sortOrder = (pages.filter((p) => p.section_id === sectionId).length + 1) * 10;
    await applyWrite(get, {
      write: () => db.createNotePage({ id, sectionId, title, sortOrder }),
      update: () => {
        const now = new Date().toISOString();
        const page: NotePage = {
          id,
          section_id: sectionId,
          title,
          content: EMPTY_NOTE_CONTENT,
          sort_order: sortOrder,
          created_at: now,
          updated_at: now,
          attachments: '[]',
        };
        set((s) => ({ notePages: [...s.notePages, page], selectedNotePageId: id }));
      },
      changes: (userId) => ({
        entity: 'note_pages',
        op: 'push',
        payload: { userId, row: { id, section_id: sectionId, title, content: EMPTY_NOTE_CONTENT, sort_order: sortOrder } },
      }),
    });
    return id;
  },

  updateNotePage: async (pageId, fields) => {
    // A save that arrives after its page was deleted must not bring it back.
    const held = () => get().notePages.find((p) => p.id === pageId);
    if (!held()) return;
    const merge = (page: NotePage): NotePage => ({
      ...page,
      ...(fields.title !== undefined ? { title: fields.title } : {}),
      ...(fields.content !== undefined ? { content: contentText(fields.content) } : {}),
      ...(fields.attachments !== undefined ? { attachments: JSON.stringify(fields.attachments) } : {}),
      updated_at: new Date().toISOString(),
    });
    await applyWrite(get, {
      write: () => db.updateNotePage(pageId, fields),
      update: () => set((s) => ({ notePages: s.notePages.map((p) => (p.id === pageId ? merge(p) : p)) })),
      changes: (userId) => {
        const page = held();
        // Only the members this save changes are edits; the page's other members keep their own stamps.
        const edited = (['title', 'content', 'attachments'] as const).filter((k) => fields[k] !== undefined);
        return page ? { entity: 'note_pages', op: 'push', payload: { userId, row: merge(page) }, edited } : null;
      },
    });
  },

  deleteNotePage: async (pageId) => {
    await applyWrite(get, {
      write: () => db.deleteNotePage(pageId),
      update: () =>
        set((s) => {
          const remaining = s.notePages.filter((p) => p.id !== pageId);
          return { ...pageAfterPageDelete(s, pageId, remaining), notePages: remaining };
        }),
      changes: (userId) => ({ entity: 'note_pages', op: 'delete', payload: { userId, id: pageId } }),
    });
  },
});
