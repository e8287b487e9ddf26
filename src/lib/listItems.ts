/**
 * Lists (a surgeon's steps, implants and case cart for a procedure) change
 * item by item: every item carries a stable id shared by every device (its
 * `uid`), and a change names the items it edited, field by field, each with
 * the stamp of the edit, and the items it removed, each with the stamp of the
 * removal. The cloud applies each item on its own (see push.ts), so two
 * devices that change different items of one list both keep their change,
 * and the same item edited on two devices keeps, per field, the later edit.
 *
 * A list holding an item without an id (from before ids, until a pull gives
 * it its cloud row's) has no item edits: it is pushed whole, as before.
 */
import { itemUidOf } from '../db/itemUid';

export type ListEntity = 'procedure_steps' | 'implants' | 'instruments';

/** The cloud columns of one item, as the push writes them; the order is the list's position. */
export const LIST_ITEM_FIELDS: Readonly<Record<ListEntity, readonly string[]>> = {
  procedure_steps: ['step_number', 'step_text', 'is_critical', 'comment', 'is_highlighted'],
  implants: ['implant_name', 'size', 'detail', 'sort_order'],
  instruments: ['name', 'category', 'vendor', 'notes', 'sort_order'],
};

/** What a list change did: per item id the edited fields with their stamps, and the removed ids with theirs. */
export interface ListItemEdits {
  items: Record<string, Record<string, string>>;
  removed: Record<string, string>;
}

const plain = (v: unknown): string => {
  if (v === undefined || v === null) return '';
  if (typeof v === 'boolean') return v ? '1' : '0';
  return String(v);
};

/**
 * The item edits that turn `before` into `after`, all stamped `stamp`: a new
 * item edits every field, a kept one the fields whose value changed, a
 * missing one is removed. Null when an item of either list has no id.
 */
export function listItemEdits(entity: ListEntity, before: readonly object[], after: readonly object[], stamp: string): ListItemEdits | null {
  const fields = LIST_ITEM_FIELDS[entity];
  const old = new Map<string, Record<string, unknown>>();
  for (const item of before) {
    const uid = itemUidOf(item);
    if (uid === null) return null;
    old.set(uid, item as Record<string, unknown>);
  }
  const out: ListItemEdits = { items: {}, removed: {} };
  const kept = new Set<string>();
  for (const item of after) {
    const uid = itemUidOf(item);
    if (uid === null) return null;
    kept.add(uid);
    const was = old.get(uid);
    const now = item as Record<string, unknown>;
    const edited = fields.filter((f) => !was || plain(was[f]) !== plain(now[f]));
    if (edited.length > 0) out.items[uid] = Object.fromEntries(edited.map((f) => [f, stamp]));
  }
  for (const uid of old.keys()) if (!kept.has(uid)) out.removed[uid] = stamp;
  return out;
}

/** True when a change did nothing to any item. */
export function noItemEdits(edits: ListItemEdits): boolean {
  return Object.keys(edits.items).length === 0 && Object.keys(edits.removed).length === 0;
}

const record = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const later = (a: unknown, b: string): string => (typeof a === 'string' && a > b ? a : b);

/** Item edits read back from stored stamps (`{ items, removed }`), or null when they hold none. */
export function itemEditsOf(stamps: unknown): ListItemEdits | null {
  const s = record(stamps);
  if (!s.items || !s.removed) return null;
  const out: ListItemEdits = { items: {}, removed: {} };
  for (const [uid, fields] of Object.entries(record(s.items))) {
    const f: Record<string, string> = {};
    for (const [k, v] of Object.entries(record(fields))) if (typeof v === 'string') f[k] = v;
    out.items[uid] = f;
  }
  for (const [uid, v] of Object.entries(record(s.removed))) if (typeof v === 'string') out.removed[uid] = v;
  return out;
}

/** Two changes of one list as one (a queued change replaced by a later one): per field and removal, the later stamp. */
export function mergeItemEdits(a: ListItemEdits, b: ListItemEdits): ListItemEdits {
  const out: ListItemEdits = { items: {}, removed: { ...a.removed } };
  for (const src of [a.items, b.items]) {
    for (const [uid, fields] of Object.entries(src)) {
      const into = (out.items[uid] ??= {});
      for (const [f, s] of Object.entries(fields)) into[f] = later(into[f], s);
    }
  }
  for (const [uid, s] of Object.entries(b.removed)) out.removed[uid] = later(out.removed[uid], s);
  return out;
}

/** The latest stamp of the edits, or '' for none. */
export function latestItemStamp(edits: ListItemEdits): string {
  let latest = '';
  for (const fields of Object.values(edits.items)) for (const s of Object.values(fields)) latest = later(s, latest);
  for (const s of Object.values(edits.removed)) latest = later(s, latest);
  return latest;
}
