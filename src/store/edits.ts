/**
 * What the user changed in the open procedure since it was loaded or last
 * saved, and when: per field of the shared record and of the operating
 * surgeon's preferences, and per list (steps, implants), the edit stamp of
 * the device's clock (src/lib/hlc.ts) taken when the store's copy changed.
 *
 * `saveAll` writes and pushes only what is edited here, each field with the
 * stamp of its edit, so a device that has not pulled never sends its older
 * copy of the fields it did not touch: the cloud keeps another device's
 * newer edit of them.
 *
 * The store reports every change (`trackEdits`, subscribed once). A finished
 * load (`_procedureLoad` replaced) is no edit: it starts the record over, or,
 * when a reload of the same procedure, surgeon and vault kept the page's
 * edits (`keepEditsThroughLoad`), keeps them. A save tells which fields it saved
 * (`markSaved`); a field typed again while the save ran stays edited.
 */
import { nextStamp } from '../lib/hlc';
import type { ProcedureLoad } from './load';
import type { AppState } from './types';

export type EditedRecord = 'sharedContent' | 'override';
export type EditedList = 'steps' | 'implants';
const RECORDS: readonly EditedRecord[] = ['sharedContent', 'override'];
const LISTS: readonly EditedList[] = ['steps', 'implants'];

let owner: ProcedureLoad | null = null;
let keepThroughLoad = false;
const fieldStamps: Record<EditedRecord, Map<string, string>> = { sharedContent: new Map(), override: new Map() };
const listStamps = new Map<EditedList, string>();
/** Each edited list as it was before its first edit since the load or last save. */
const listBases = new Map<EditedList, unknown>();

const asRecord = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});

/** Two field values alike (objects such as the post-op plan compared by their JSON). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

function sameOwner(a: ProcedureLoad | null, b: ProcedureLoad | null): boolean {
  return !!a && !!b && a.procId === b.procId && a.surgeonId === b.surgeonId && (a.vault ?? '') === (b.vault ?? '');
}

function forget(): void {
  for (const kind of RECORDS) fieldStamps[kind].clear();
  listStamps.clear();
  listBases.clear();
}

/** The store's change listener (see the module note). */
export function trackEdits(s: AppState, prev: AppState): void {
  if (s._procedureLoad !== prev._procedureLoad) {
    if (!keepThroughLoad || !sameOwner(s._procedureLoad, owner)) forget();
    keepThroughLoad = false;
    // A load reads the lists anew: what they held before is gone from the page.
    listStamps.clear();
    listBases.clear();
    owner = s._procedureLoad;
    return;
  }
  if (!owner || s.selectedProcId !== owner.procId || s.activeSurgeonId !== owner.surgeonId) return;
  let stamp: string | null = null;
  const now = () => (stamp ??= nextStamp());
  for (const kind of RECORDS) {
    if (s[kind] === prev[kind]) continue;
    const next = asRecord(s[kind]);
    const before = asRecord(prev[kind]);
    for (const field of new Set([...Object.keys(next), ...Object.keys(before)])) {
      if (!sameValue(next[field], before[field])) fieldStamps[kind].set(field, now());
    }
  }
  for (const kind of LISTS) {
    if (s[kind] === prev[kind]) continue;
    if (!listBases.has(kind)) listBases.set(kind, prev[kind]);
    listStamps.set(kind, now());
  }
}

/** True when the edits held belong to this load of the open procedure. */
function heldFor(load: ProcedureLoad | null | undefined): boolean {
  return !!load && sameOwner(load, owner);
}

/** The fields of a record edited since the load or last save, each with the stamp of its edit. */
export function editedFields(kind: EditedRecord, load: ProcedureLoad | null | undefined): Record<string, string> {
  return heldFor(load) ? Object.fromEntries(fieldStamps[kind]) : {};
}

/** The stamp of the last edit of a list since the load or last save, or null. */
export function editedList(kind: EditedList, load: ProcedureLoad | null | undefined): string | null {
  return heldFor(load) ? (listStamps.get(kind) ?? null) : null;
}

/** An edited list as it was before its first edit since the load or last save (null when not edited). */
export function editedListBase(kind: EditedList, load: ProcedureLoad | null | undefined): object[] | null {
  const base = heldFor(load) ? listBases.get(kind) : undefined;
  return Array.isArray(base) ? (base as object[]) : null;
}

/** True while any field or list of the open procedure is edited and not saved. */
export function hasEdits(): boolean {
  return RECORDS.some((k) => fieldStamps[k].size > 0) || listStamps.size > 0;
}

/**
 * The saved fields of a record are no longer edits, unless the store's copy
 * of one has changed again since (`written`: the record the save wrote).
 */
export function markSaved(kind: EditedRecord, fields: Iterable<string>, current: unknown, written: unknown): void {
  const now = asRecord(current);
  const saved = asRecord(written);
  for (const f of fields) if (sameValue(now[f], saved[f])) fieldStamps[kind].delete(f);
}

/** A saved list is no longer an edit, unless the store holds another one since. */
export function markListSaved(kind: EditedList, current: unknown, written: unknown): void {
  if (current === written) {
    listStamps.delete(kind);
    listBases.delete(kind);
  } else if (listStamps.has(kind)) {
    listBases.set(kind, written);
  }
}

/** The next load of the same record keeps the edits (it kept them in the page, see `keptOnReload`). */
export function keepEditsThroughLoad(): void {
  keepThroughLoad = true;
}

/**
 * A record for a reload of the open procedure while the page holds edits:
 * the freshly read record, with the page's own values of the fields edited
 * and of those that changed while the reload read (`atStart`: the page's
 * record when it began).
 */
export function keptOnReload<R>(kind: EditedRecord, fresh: R | null, current: R | null, atStart: R | null): R | null {
  if (!fresh || !current) return current ?? fresh;
  const out = { ...asRecord(fresh) };
  const now = asRecord(current);
  const start = asRecord(atStart);
  for (const f of Object.keys(now)) {
    if (fieldStamps[kind].has(f) || !sameValue(now[f], start[f])) out[f] = now[f];
  }
  return out as R;
}

/** For tests: forget every edit and the record they belong to. */
export function resetEdits(): void {
  forget();
  owner = null;
  keepThroughLoad = false;
}
