/**
 * The one road by which the research screens change a procedure's
 * `evidence`, `evidence_notes` and `video_links`, or a library section's
 * `evidence`, `notes` and `video_links`.
 *
 * Why it exists: every store road writes a whole row built from a copy. Two
 * quick changes that each start from the copy a screen held would each
 * write their own list, and the later one would undo the earlier. Here the
 * changes of one procedure (or section) run one after another, each applied
 * to the content as last written; queued notes drafts of one key keep only
 * the newest. A write never starts from an unknown base: without a store
 * copy the row is read, and when that read fails the change is refused
 * rather than writing every other field empty.
 *
 * Each screen keeps its own store road (the tabs `saveSharedField`, the
 * library views `upsertSharedContentFor` + `pushSharedFieldFor`, the
 * sections `saveLibrarySectionContent` / `saveLibraryVideoLinks` +
 * `pushCustomSectionContent`); after a write the store's `sharedContent`
 * and every open view of the key hold what was written.
 */
import {
  getCustomSectionContent,
  getSharedContentFull,
  getVideoCustomSectionContent,
  READ_ONLY_MESSAGE,
  type EvidenceRef,
  type SharedContent,
  type VideoLink,
} from '../db';
import { useStore } from '../store';
import { markSaved } from '../store/edits';
import { appendLink, appendRef, formOf, removeLink, removeRefAt, replaceLink, replaceRefAt, type EvidenceForm } from './records';

export type ContentChange =
  | { kind: 'appendRef'; form: Partial<EvidenceForm> }
  /** Appends references built elsewhere, leaving out any whose url is already listed (or listed before it). */
  | { kind: 'appendRefs'; refs: EvidenceRef[] }
  /** `seen` is the reference as the user saw it at `index`. */
  | { kind: 'editRef'; index: number; seen: EvidenceRef; form: Partial<EvidenceForm> }
  | { kind: 'removeRef'; index: number; seen: EvidenceRef }
  | { kind: 'setNotes'; notes: string }
  | { kind: 'appendLink'; url: string; title: string }
  | { kind: 'editLink'; id: number; url: string; title: string }
  | { kind: 'removeLink'; id: number };

/** The three research members of a procedure or a section, as last written. */
export interface ResearchContent {
  evidence: EvidenceRef[];
  notes: string;
  videoLinks: VideoLink[];
}

/** Which store road a procedure change takes: the procedure page's tabs and drawer, or the library views. */
export type ProcedureRoad = 'tab' | 'library';

export type ContentTarget = { procId: string; sectionId?: undefined } | { sectionId: string; procId?: undefined };

export const REFERENCE_GONE_MESSAGE = 'This reference was changed or removed meanwhile, so nothing was saved. Please try again.';
export const LINK_GONE_MESSAGE = 'This video link was removed meanwhile, so nothing was saved.';
export const UNREADABLE_CONTENT_MESSAGE =
  'The saved content could not be read, so the change was not saved (saving now could erase other content). Please refresh and try again.';

class Refusal extends Error {}

const keyOf = (t: ContentTarget) => (t.procId !== undefined ? `proc:${t.procId}` : `section:${t.sectionId}`);
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function sentence(prefix: string, e: unknown): string {
  const text = messageOf(e).trim() || 'an unknown error';
  return `${prefix}${text}${/[.!?]$/.test(text) ? '' : '.'}`;
}

/** What a screen shows for a failed write: the read-only text as it is, anything else as a sentence. */
function failure(e: unknown): Error {
  if (e instanceof Refusal) return e;
  if (messageOf(e) === READ_ONLY_MESSAGE) return new Error(READ_ONLY_MESSAGE);
  return new Error(sentence('The change was not saved: ', e));
}

// ---- applying a change

const sameRef = (a: EvidenceRef, b: EvidenceRef) => JSON.stringify(formOf(a)) === JSON.stringify(formOf(b));

/** Where the reference the user saw is now: by its id, or without one by all its members. */
function locate(list: EvidenceRef[], index: number, seen: EvidenceRef): number {
  const matches = (r: EvidenceRef | undefined) =>
    r !== undefined && (seen.id !== undefined ? r.id === seen.id : r.id === undefined && sameRef(r, seen));
  if (matches(list[index])) return index;
  const found = list.findIndex((r) => matches(r));
  if (found < 0) throw new Refusal(REFERENCE_GONE_MESSAGE);
  return found;
}

function apply(content: ResearchContent, change: ContentChange, now: number): ResearchContent {
  switch (change.kind) {
    case 'appendRef':
      return { ...content, evidence: appendRef(content.evidence, change.form, now) };
    case 'appendRefs': {
      const urls = new Set(content.evidence.map((r) => r.url).filter(Boolean));
      const fresh = change.refs.filter((r) => {
        if (r.url && urls.has(r.url)) return false;
        if (r.url) urls.add(r.url);
        return true;
      });
      return { ...content, evidence: [...content.evidence, ...fresh] };
    }
    case 'editRef':
      return { ...content, evidence: replaceRefAt(content.evidence, locate(content.evidence, change.index, change.seen), change.form) };
    case 'removeRef':
      return { ...content, evidence: removeRefAt(content.evidence, locate(content.evidence, change.index, change.seen)) };
    case 'setNotes':
      return { ...content, notes: change.notes };
    case 'appendLink':
      return { ...content, videoLinks: appendLink(content.videoLinks, change.url, change.title, now) };
    case 'editLink':
    case 'removeLink':
      if (!content.videoLinks.some((l) => l.id === change.id)) throw new Refusal(LINK_GONE_MESSAGE);
      return {
        ...content,
        videoLinks:
          change.kind === 'editLink' ? replaceLink(content.videoLinks, change.id, change.url, change.title) : removeLink(content.videoLinks, change.id),
      };
  }
}

/** Which stored members a change touches. */
const touchesLinks = (c: ContentChange) => c.kind === 'appendLink' || c.kind === 'editLink' || c.kind === 'removeLink';
const touchesNotes = (c: ContentChange) => c.kind === 'setNotes';

// ---- the rows

async function readOrRefuse<T>(read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (e) {
    console.warn('[research/content] the stored content could not be read; the change is refused:', messageOf(e));
    throw new Refusal(UNREADABLE_CONTENT_MESSAGE);
  }
}

const list = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

/** The procedure's row as last written: the store's copy when it is the open one, else the vault's. */
async function procedureBase(procId: string): Promise<SharedContent | null> {
  const { selectedProcId, sharedContent } = useStore.getState();
  if (selectedProcId === procId && sharedContent) return sharedContent;
  const row = await readOrRefuse(() => getSharedContentFull(procId));
  // A row that had failed to load into the store is known now.
  if (row && useStore.getState().selectedProcId === procId && !useStore.getState().sharedContent) {
    useStore.setState({ sharedContent: row });
    // The stored record, not an edit of the page.
    markSaved('sharedContent', Object.keys(row), useStore.getState().sharedContent, row);
  }
  return row;
}

const procedureContent = (row: SharedContent | null): ResearchContent => ({
  evidence: list(row?.evidence),
  notes: row?.evidence_notes ?? '',
  videoLinks: list(row?.video_links),
});

async function writeProcedure(procId: string, road: ProcedureRoad, change: ContentChange, now: number): Promise<ResearchContent> {
  const row = await procedureBase(procId);
  const before = procedureContent(row);
  const next = apply(before, change, now);
  // References already listed are not added again, and nothing is written for them.
  if (change.kind === 'appendRefs' && next.evidence.length === before.evidence.length) return next;
  const store = useStore.getState();
  const field = touchesLinks(change) ? 'video_links' : touchesNotes(change) ? 'evidence_notes' : 'evidence';
  const value = field === 'video_links' ? next.videoLinks : field === 'evidence_notes' ? next.notes : next.evidence;
  if (road === 'tab' && store.selectedProcId === procId) {
    await store.saveSharedField(field, value);
  } else {
    const record = { ...(row ?? {}), procedure_id: procId, [field]: value } as SharedContent;
    await store.upsertSharedContentFor(procId, record, [field]);
    // Awaited: its delay must be set before the next change of this key sets its own.
    await store.pushSharedFieldFor(procId, [field]);
    const after = useStore.getState();
    if (after.selectedProcId === procId) {
      useStore.setState({ sharedContent: { ...(after.sharedContent ?? record), [field]: value } });
      // Written and queued above: no edit left for saveAll to push.
      if (after.authUser?.id) markSaved('sharedContent', [field], useStore.getState().sharedContent, { [field]: value });
    }
  }
  return next;
}

async function writeSection(sectionId: string, change: ContentChange, now: number): Promise<ResearchContent> {
  const [text, links] = await readOrRefuse(() => Promise.all([getCustomSectionContent(sectionId), getVideoCustomSectionContent(sectionId)]));
  const before = { evidence: list(text.evidence), notes: text.notes ?? '', videoLinks: list(links.videoLinks) };
  const next = apply(before, change, now);
  if (change.kind === 'appendRefs' && next.evidence.length === before.evidence.length) return next;
  const store = useStore.getState();
  if (touchesLinks(change)) await store.saveLibraryVideoLinks(sectionId, { videoLinks: next.videoLinks });
  else await store.saveLibrarySectionContent(sectionId, { evidence: next.evidence, notes: next.notes });
  store.pushCustomSectionContent(sectionId);
  return next;
}

// ---- queues and open views

interface Pending {
  change: ContentChange;
  road: ProcedureRoad;
  waiters: { resolve: (c: ResearchContent) => void; reject: (e: Error) => void }[];
}

const queues = new Map<string, { pending: Pending[]; running: boolean; done?: Promise<void> }>();
type Listener = (target: ContentTarget, content: ResearchContent) => void;
const listeners = new Set<Listener>();

/** Tells an open view what was written for any key; returns the function that stops it. */
export function onContentWritten(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

async function drain(target: ContentTarget, key: string): Promise<void> {
  const queue = queues.get(key)!;
  queue.running = true;
  try {
    for (let job = queue.pending.shift(); job; job = queue.pending.shift()) {
      try {
        const now = Date.now();
        const content =
          target.procId !== undefined ? await writeProcedure(target.procId, job.road, job.change, now) : await writeSection(target.sectionId!, job.change, now);
        for (const l of listeners) {
          try {
            l(target, content);
          } catch (e) {
            console.warn('[research/content] a view failed to take the written content:', messageOf(e));
          }
        }
        for (const w of job.waiters) w.resolve(content);
      } catch (e) {
        const err = failure(e);
        for (const w of job.waiters) w.reject(err);
      }
    }
  } finally {
    queue.running = false;
    queues.delete(key);
  }
}

function enqueue(target: ContentTarget, change: ContentChange, road: ProcedureRoad): Promise<ResearchContent> {
  const key = keyOf(target);
  let queue = queues.get(key);
  if (!queue) queues.set(key, (queue = { pending: [], running: false }));
  return new Promise<ResearchContent>((resolve, reject) => {
    const waiter = { resolve, reject };
    const last = queue.pending[queue.pending.length - 1];
    // A notes draft still waiting is replaced by the newer one; both callers get the newer result.
    if (change.kind === 'setNotes' && last && last.change.kind === 'setNotes' && last.road === road) {
      last.change = change;
      last.waiters.push(waiter);
    } else {
      queue.pending.push({ change, road, waiters: [waiter] });
    }
    if (!queue.running) queue.done = drain(target, key);
  });
}

/**
 * Changes a procedure's research content; resolves with the content as
 * written. Rejects with READ_ONLY_MESSAGE in a read-only program, with
 * REFERENCE_GONE_MESSAGE when the reference the user acted on is gone, and
 * otherwise with a sentence to show.
 */
export function writeProcedureContent(procId: string, road: ProcedureRoad, change: ContentChange): Promise<ResearchContent> {
  return enqueue({ procId }, change, road);
}

/** Changes a library section's research content (same answers as `writeProcedureContent`). */
export function writeSectionContent(sectionId: string, change: ContentChange): Promise<ResearchContent> {
  return enqueue({ sectionId }, change, 'library');
}

/** Resolves once every queued change has run; for tests and for leaving a screen. */
export async function contentWritesSettled(): Promise<void> {
  while (queues.size > 0) await Promise.all([...queues.values()].map((q) => q.done));
}
