/**
 * The annotation changes of one document viewer and their undo/redo history.
 *
 * Every change goes in one order: write the vault, queue the cloud change,
 * record the history entry, reload the viewer's list. An entry names its
 * annotation through a holder shared by every entry of that annotation: when
 * undo or redo recreates a deleted annotation under a new id, the holder moves
 * to the new id, so older entries reach the live row.
 */
import * as db from '../../db';
import type { AnnotationInput, DocumentAnnotation, JsonValue, MediaKey } from '../../db';
import { DEFAULT_ANNOTATION_COLOR } from './colors';
import { queueAnnotationDelete, queueAnnotationPush } from './cloud';

const TAG = '[Selvane]';

export type AnnotationType = 'highlight' | 'underline' | 'strikethrough' | 'note';

export interface AnnotationRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The JSON forms of an annotation's anchor (PDF fractions of the page; Word text offsets). */
export type AnnotationAnchor =
  | { rects: AnnotationRect[] }
  | AnnotationRect
  | { x: number; y: number }
  | { start: number; end: number }
  | { offset: number }
  | Record<string, never>;

export interface AnnotationSnapshot {
  type: string;
  page: number | null;
  anchor: AnnotationAnchor;
  color: string;
  text: string;
}

export type AnnotationFields = { text: string } | { anchor: AnnotationAnchor };

export interface AnnotationIdRef {
  current: number;
}

export type AnnotationHistoryEntry =
  | { type: 'add'; idRef: AnnotationIdRef; snapshot: AnnotationSnapshot }
  | { type: 'delete'; idRef: AnnotationIdRef; snapshot: AnnotationSnapshot }
  | { type: 'update'; idRef: AnnotationIdRef; before: AnnotationFields; after: AnnotationFields };

/** The anchor of a stored row (JSON text or an object already parsed); unparsable text, and anything but an object, reads as an empty object. */
export function parseAnchor(anchor: unknown): AnnotationAnchor {
  if (anchor && typeof anchor === 'object') return Array.isArray(anchor) ? {} : (anchor as AnnotationAnchor);
  if (typeof anchor !== 'string' || anchor === '') return {};
  try {
    const value: unknown = JSON.parse(anchor);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as AnnotationAnchor) : {};
  } catch {
    return {};
  }
}

export function snapshotOf(row: Pick<DocumentAnnotation, 'type' | 'page' | 'anchor' | 'color' | 'text'>): AnnotationSnapshot {
  return {
    type: row.type,
    page: row.page ?? null,
    anchor: parseAnchor(row.anchor),
    color: row.color || DEFAULT_ANNOTATION_COLOR,
    text: row.text || '',
  };
}

export interface NewAnnotation {
  type: AnnotationType | string;
  page?: number | null;
  anchor: AnnotationAnchor;
  color?: string;
  text?: string;
}

export interface AnnotationHistoryOptions {
  mediaId: MediaKey;
  /** Reads the viewer's list again (after every change, undo and redo). */
  reload: () => unknown;
  /** Told whenever the stacks or the busy flag change (a viewer re-renders). */
  onChange?: () => void;
}

export interface AnnotationHistory {
  readonly mediaId: MediaKey;
  readonly undoStack: readonly AnnotationHistoryEntry[];
  readonly redoStack: readonly AnnotationHistoryEntry[];
  readonly busy: boolean;
  /** The holder of an annotation id (one per annotation, made on first use). */
  holderFor(id: number): AnnotationIdRef;
  record(entry: AnnotationHistoryEntry): void;
  /** Creates an annotation; answers its id. Rejects with the vault's failure before anything is recorded. */
  create(input: NewAnnotation): Promise<number>;
  /** Changes a note's text or an anchor; `before` holds the same fields as they were. */
  change(id: number, before: AnnotationFields, after: AnnotationFields): Promise<void>;
  /** Deletes a row of the viewer's list. */
  remove(row: DocumentAnnotation): Promise<void>;
  undo(): Promise<void>;
  redo(): Promise<void>;
  /** Another document: both stacks emptied, a new id map. */
  reset(mediaId: MediaKey): void;
  /** Replaces the reload (a viewer's latest). */
  setReload(reload: () => unknown): void;
}

export function createAnnotationHistory(opts: AnnotationHistoryOptions): AnnotationHistory {
  let mediaId = opts.mediaId;
  let undoStack: AnnotationHistoryEntry[] = [];
  let redoStack: AnnotationHistoryEntry[] = [];
  let busy = false;
  let holders = new Map<number, AnnotationIdRef>();
  let reloadList = opts.reload;
  const changed = () => opts.onChange?.();
  const reload = async () => {
    await reloadList();
  };

  const holderFor = (id: number): AnnotationIdRef => {
    let ref = holders.get(id);
    if (!ref) {
      ref = { current: id };
      holders.set(id, ref);
    }
    return ref;
  };

  const rebind = (ref: AnnotationIdRef, id: number) => {
    holders.delete(ref.current);
    ref.current = id;
    holders.set(id, ref);
  };

  const record = (entry: AnnotationHistoryEntry) => {
    undoStack = [...undoStack, entry];
    redoStack = [];
    changed();
  };

  const insert = async (snapshot: AnnotationSnapshot): Promise<number> => {
    const input: AnnotationInput = {
      mediaId,
      type: snapshot.type,
      page: snapshot.page,
      anchor: snapshot.anchor as JsonValue,
      color: snapshot.color,
      text: snapshot.text,
    };
    const id = await db.addAnnotation(input);
    if (id === null || id === undefined) throw new Error('The annotation could not be stored.');
    return id;
  };

  /** Recreates the annotation of an entry under a new id. */
  const recreate = async (ref: AnnotationIdRef, snapshot: AnnotationSnapshot) => {
    const id = await insert(snapshot);
    rebind(ref, id);
    await queueAnnotationPush(id);
  };

  /** Deletes the live row of an entry. */
  const erase = async (ref: AnnotationIdRef) => {
    const row = await db.getAnnotationById(ref.current);
    await db.deleteAnnotation(ref.current);
    await queueAnnotationDelete(row);
  };

  const apply = async (entry: AnnotationHistoryEntry, direction: 'undo' | 'redo') => {
    const forward = direction === 'redo';
    switch (entry.type) {
      case 'add':
        return forward ? recreate(entry.idRef, entry.snapshot) : erase(entry.idRef);
      case 'delete':
        return forward ? erase(entry.idRef) : recreate(entry.idRef, entry.snapshot);
      case 'update':
        await db.updateAnnotation(entry.idRef.current, (forward ? entry.after : entry.before) as db.AnnotationUpdate);
        return queueAnnotationPush(entry.idRef.current);
    }
  };

  const step = async (direction: 'undo' | 'redo') => {
    const from = direction === 'undo' ? undoStack : redoStack;
    if (busy || from.length === 0) return;
    busy = true;
    changed();
    const entry = from[from.length - 1];
    try {
      await apply(entry, direction);
      if (direction === 'undo') {
        undoStack = undoStack.slice(0, -1);
        redoStack = [...redoStack, entry];
      } else {
        redoStack = redoStack.slice(0, -1);
        undoStack = [...undoStack, entry];
      }
      await reload();
    } catch (e) {
      console.error(TAG, direction === 'undo' ? 'Undo failed' : 'Redo failed', e);
    } finally {
      busy = false;
      changed();
    }
  };

  return {
    get mediaId() {
      return mediaId;
    },
    get undoStack() {
      return undoStack;
    },
    get redoStack() {
      return redoStack;
    },
    get busy() {
      return busy;
    },
    holderFor,
    record,
    create: async (input) => {
      const snapshot = snapshotOf({
        type: input.type,
        page: input.page ?? null,
        anchor: JSON.stringify(input.anchor ?? {}),
        color: input.color || DEFAULT_ANNOTATION_COLOR,
        text: input.text ?? '',
      });
      const id = await insert(snapshot);
      await queueAnnotationPush(id);
      record({ type: 'add', idRef: holderFor(id), snapshot });
      await reload();
      return id;
    },
    change: async (id, before, after) => {
      await db.updateAnnotation(id, after as db.AnnotationUpdate);
      await queueAnnotationPush(id);
      record({ type: 'update', idRef: holderFor(id), before, after });
      await reload();
    },
    remove: async (row) => {
      await db.deleteAnnotation(row.id);
      await queueAnnotationDelete(row);
      record({ type: 'delete', idRef: holderFor(row.id), snapshot: snapshotOf(row) });
      await reload();
    },
    undo: () => step('undo'),
    redo: () => step('redo'),
    reset: (next) => {
      mediaId = next;
      undoStack = [];
      redoStack = [];
      holders = new Map();
      changed();
    },
    setReload: (next) => {
      reloadList = next;
    },
  };
}

// ---- keys

export type HistoryKeyAction = 'undo' | 'redo' | null;

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

function isTextEntry(target: EventTarget | null): boolean {
  const el = target as { tagName?: unknown; isContentEditable?: unknown } | null;
  const tag = typeof el?.tagName === 'string' ? el.tagName.toUpperCase() : '';
  return tag === 'INPUT' || tag === 'TEXTAREA';
}

/**
 * What a key press asks of the history: Ctrl+Z undo; Ctrl+Shift+Z or Ctrl+Y
 * redo (Cmd on a Mac keyboard); nothing while typing in an input or a text
 * area. Ctrl+R is left to its usual meaning.
 */
export function historyKeyAction(e: KeyLike): HistoryKeyAction {
  if (!(e.ctrlKey || e.metaKey) || isTextEntry(e.target)) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !e.shiftKey) return 'redo';
  return null;
}

/**
 * Listens on the window for the history keys; the browser's own action for
 * them is suppressed. Answers the function that stops listening.
 */
export function listenForHistoryKeys(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  history: () => Pick<AnnotationHistory, 'undo' | 'redo'> | null,
): () => void {
  const onKey = (event: Event) => {
    const e = event as KeyboardEvent;
    const action = historyKeyAction(e);
    if (!action) return;
    e.preventDefault();
    const h = history();
    if (h) void (action === 'undo' ? h.undo() : h.redo());
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
