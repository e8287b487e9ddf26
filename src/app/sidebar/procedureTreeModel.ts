/**
 * What the procedure tree shows and what a drop does, apart from the
 * components: the search, the specialty sections with their groups, and the
 * orderings a drop asks the store for.
 */
import type { Procedure, Subspecialty } from '../../db';

export interface TreeGroup {
  name: string;
  /** The key of its collapse state: "<subspecialty id>__<group name>". */
  key: string;
  procedures: Procedure[];
}

export interface TreeSection {
  subspecialty: Subspecialty;
  /** The matching procedures, in store order. */
  procedures: Procedure[];
  /** Groups in the order each name first occurs; empty when nothing is grouped. */
  groups: TreeGroup[];
  ungrouped: Procedure[];
}

export const groupKey = (subspecialtyId: string, group: string) => `${subspecialtyId}__${group}`;

export const groupOf = (p: Procedure): string => (typeof p.body_part === 'string' ? p.body_part.trim() : '');

export function matchesSearch(name: string, search: string): boolean {
  const text = search.trim().toLowerCase();
  return text === '' || name.toLowerCase().includes(text);
}

function groupProcedures(subId: string, procedures: Procedure[]): Pick<TreeSection, 'groups' | 'ungrouped'> {
  const groups = new Map<string, TreeGroup>();
  const ungrouped: Procedure[] = [];
  for (const p of procedures) {
    const name = groupOf(p);
    if (!name) {
      ungrouped.push(p);
      continue;
    }
    let g = groups.get(name);
    if (!g) {
      g = { name, key: groupKey(subId, name), procedures: [] };
      groups.set(name, g);
    }
    g.procedures.push(p);
  }
  return { groups: [...groups.values()], ungrouped };
}

/**
 * The sections of the tree: every specialty with its matching procedures.
 * While a search text is typed, a specialty without matches is left out.
 */
export function buildTree(subspecialties: readonly Subspecialty[], procedures: readonly Procedure[], search: string): TreeSection[] {
  const typed = search.trim() !== '';
  const bySub = new Map<string, Procedure[]>();
  for (const p of procedures) {
    if (!matchesSearch(p.name, search)) continue;
    const list = bySub.get(p.subspecialty_id);
    if (list) list.push(p);
    else bySub.set(p.subspecialty_id, [p]);
  }
  const out: TreeSection[] = [];
  for (const subspecialty of subspecialties) {
    const listed = bySub.get(subspecialty.id) ?? [];
    if (typed && listed.length === 0) continue;
    out.push({ subspecialty, procedures: listed, ...groupProcedures(subspecialty.id, listed) });
  }
  return out;
}

export interface SortOrderItem {
  id: string;
  sortOrder: number;
}

/** Stable sort by sort order, a missing one counting as 0. */
function bySortOrder<T extends { sort_order?: number | null }>(rows: readonly T[]): T[] {
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => (a.row.sort_order ?? 0) - (b.row.sort_order ?? 0) || a.index - b.index)
    .map((x) => x.row);
}

/** The list with `moved` taking `target`'s place (after it when moved down, before it when moved up), numbered 10, 20, 30… */
function renumberedWithMove<T extends { id: string }>(sorted: readonly T[], moved: string, target: string): SortOrderItem[] | null {
  const from = sorted.findIndex((x) => x.id === moved);
  const to = sorted.findIndex((x) => x.id === target);
  if (from < 0 || to < 0 || from === to) return null;
  const list = [...sorted];
  const [item] = list.splice(from, 1);
  list.splice(to, 0, item);
  return list.map((x, i) => ({ id: x.id, sortOrder: (i + 1) * 10 }));
}

export type ProcedureDrop =
  | { kind: 'none' }
  | { kind: 'move'; procId: string; subspecialtyId: string }
  | { kind: 'reorder'; items: SortOrderItem[] };

/** What dropping procedure `dragged` on procedure `target` asks for. */
export function procedureOnProcedure(procedures: readonly Procedure[], dragged: string, target: string): ProcedureDrop {
  if (!dragged || dragged === target) return { kind: 'none' };
  const p = procedures.find((x) => x.id === dragged);
  const t = procedures.find((x) => x.id === target);
  if (!p || !t) return { kind: 'none' };
  if (p.subspecialty_id !== t.subspecialty_id) return { kind: 'move', procId: p.id, subspecialtyId: t.subspecialty_id };
  // The whole specialty, hidden procedures included, so the numbering has no gaps or ties.
  const items = renumberedWithMove(bySortOrder(procedures.filter((x) => x.subspecialty_id === p.subspecialty_id)), dragged, target);
  return items ? { kind: 'reorder', items } : { kind: 'none' };
}

/** The new order of the specialties when `dragged` is dropped on `target`, or null for no change. */
export function subspecialtyOnSubspecialty(subspecialties: readonly Subspecialty[], dragged: string, target: string): SortOrderItem[] | null {
  if (!dragged || dragged === target) return null;
  return renumberedWithMove(bySortOrder(subspecialties), dragged, target);
}

/** "procedure" or "procedures" after a count. */
export const procedureWord = (n: number) => (n === 1 ? 'procedure' : 'procedures');

/** One drawn row of the tree: a specialty header, a group header or a procedure entry. */
export type TreeRow =
  | { kind: 'header'; key: string; section: TreeSection; expanded: boolean }
  | { kind: 'group'; key: string; section: TreeSection; group: TreeGroup; expanded: boolean }
  | { kind: 'procedure'; key: string; procedure: Procedure; indented: boolean };

/** The key of a procedure's row. */
export const procedureRowKey = (procId: string) => `p:${procId}`;

/**
 * The rows the tree draws, top to bottom: each specialty's header, and when it
 * is expanded its groups (each header, then its entries unless collapsed) and
 * its ungrouped entries.
 */
export function treeRows(
  sections: readonly TreeSection[],
  openSpecialties: Readonly<Record<string, boolean>>,
  collapsedGroups: Readonly<Record<string, boolean>>,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const entry = (procedure: Procedure, indented: boolean): TreeRow => ({ kind: 'procedure', key: procedureRowKey(procedure.id), procedure, indented });
  for (const section of sections) {
    const expanded = Boolean(openSpecialties[section.subspecialty.id]);
    rows.push({ kind: 'header', key: `s:${section.subspecialty.id}`, section, expanded });
    if (!expanded) continue;
    if (section.groups.length === 0) {
      for (const p of section.procedures) rows.push(entry(p, false));
      continue;
    }
    for (const group of section.groups) {
      const open = collapsedGroups[group.key] !== false;
      rows.push({ kind: 'group', key: `g:${group.key}`, section, group, expanded: open });
      if (open) for (const p of group.procedures) rows.push(entry(p, true));
    }
    for (const p of section.ungrouped) rows.push(entry(p, false));
  }
  return rows;
}

/**
 * A row with the marks the selection and a drag in progress put on it: a new mark draws only the rows it touches.
 * A row without a mark is the tree's own row (no copy of a thousand rows per keystroke or drag-over); a marked
 * one is a copy carrying the marks, so it differs from the row drawn before it.
 */
export type ShownRow = TreeRow & { selected?: boolean; dragging?: boolean; marked?: boolean };

/** What a drag in progress marks: the row dragged, and the entry or header a drop would land on. */
export interface TreeMarks {
  dragged: string | null;
  procMarker: string | null;
  subMarker: string | null;
}

export function markRows(rows: readonly TreeRow[], highlighted: string | null, drag: TreeMarks): ShownRow[] {
  return rows.map((row) => {
    if (row.kind === 'procedure') {
      const id = row.procedure.id;
      const selected = id === highlighted;
      const dragging = drag.dragged === id;
      const mark = drag.procMarker === id;
      return selected || dragging || mark ? { ...row, selected, dragging, marked: mark } : row;
    }
    if (row.kind === 'header') {
      const id = row.section.subspecialty.id;
      const dragging = drag.dragged === id;
      const mark = drag.subMarker === id;
      return dragging || mark ? { ...row, selected: false, dragging, marked: mark } : row;
    }
    return row;
  });
}
