/** Every procedure grouped by subspecialty, with a search shared with the sidebar and a surgeon choice per row. */
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { Procedure, Surgeon } from '../../db';
import { useStore } from '../../store';
import { ListIcon, SearchIcon } from '../icons';
import { openProcedure } from './openProcedure';
import { SurgeonFilterSelect } from './SurgeonFilterSelect';
import { WindowedRows } from '../../ui/WindowedRows';
import './list.css';

export const ORPHANS_GROUP = '__orphans__';

export interface ProcedureGroup {
  id: string;
  name: string;
  procedures: Procedure[];
}

/** The groups to show: one per subspecialty in order, then "Other" for procedures of no known subspecialty. */
export function groupProcedures(
  subspecialties: readonly { id: string; name: string }[],
  procedures: readonly Procedure[],
  search: string,
): ProcedureGroup[] {
  const needle = search.trim().toLowerCase();
  const matches = (p: Procedure) => !needle || p.name.toLowerCase().includes(needle);
  const known = new Set(subspecialties.map((s) => s.id));
  const groups: ProcedureGroup[] = subspecialties.map((s) => ({
    id: s.id,
    name: s.name,
    procedures: procedures.filter((p) => p.subspecialty_id === s.id && matches(p)),
  }));
  const orphans = procedures.filter((p) => !known.has(p.subspecialty_id) && matches(p));
  if (orphans.length > 0) groups.push({ id: ORPHANS_GROUP, name: 'Other', procedures: orphans });
  return needle ? groups.filter((g) => g.procedures.length > 0) : groups;
}

/** A group without a flag is collapsed while the search is empty and expanded while searching. */
export function isCollapsed(flags: Readonly<Record<string, boolean>>, groupId: string, searching: boolean): boolean {
  return flags[groupId] ?? !searching;
}

/** The flag after a press on the group's header. */
export function toggledFlag(flag: boolean | undefined, searching: boolean): boolean {
  return searching ? flag !== true : flag === false;
}

function surgeonsOfGroup(surgeons: readonly Surgeon[], groupId: string): Surgeon[] {
  if (groupId === ORPHANS_GROUP) return [];
  return surgeons.filter((s) => s.primary_specialty_id === groupId || (s.subspecialty_ids ?? []).includes(groupId));
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;
const NO_SURGEONS: Surgeon[] = [];

interface RowProps {
  procedure: Procedure;
  surgeons: Surgeon[];
  chosen: string | null;
  onOpen: (procId: string) => void;
  onChoose: (procId: string, surgeonId: string | null) => void;
}

// Rows keep their output while the search narrows around them: a keystroke re-renders only what changed.
const ListRow = memo(function ListRow({ procedure, surgeons, chosen, onOpen, onChoose }: RowProps) {
  return (
    <div className="list-row">
      <button type="button" className="list-row-name" title="Open procedure" onClick={() => onOpen(procedure.id)}>
        {procedure.name}
      </button>
      <SurgeonFilterSelect surgeons={surgeons} value={chosen} onChange={(id) => onChoose(procedure.id, id)} />
      <button type="button" className="list-open-button" onClick={() => onOpen(procedure.id)}>
        Open →
      </button>
    </div>
  );
});

/** One line of the list: a group's header, or a procedure of an expanded group. */
type ListPart =
  | { kind: 'group'; key: string; group: ProcedureGroup; collapsed: boolean }
  | { kind: 'row'; key: string; groupId: string; procedure: Procedure; last: boolean };

/** The lines the list draws: each group's header, then its procedures unless it is collapsed. */
export function listParts(groups: readonly ProcedureGroup[], flags: Readonly<Record<string, boolean>>, searching: boolean): ListPart[] {
  const parts: ListPart[] = [];
  for (const group of groups) {
    const collapsed = isCollapsed(flags, group.id, searching) || group.procedures.length === 0;
    parts.push({ kind: 'group', key: `g:${group.id}`, group, collapsed: isCollapsed(flags, group.id, searching) });
    if (collapsed) continue;
    group.procedures.forEach((procedure, i) =>
      parts.push({ kind: 'row', key: `p:${group.id}:${procedure.id}`, groupId: group.id, procedure, last: i === group.procedures.length - 1 }),
    );
  }
  return parts;
}

const partKey = (part: ListPart) => part.key;
// As laid out: a header is 42 px tall, a row 47 px; the last line of a group carries the gap below its card.
const partHeight = (part: ListPart) => (part.kind === 'group' ? (part.collapsed ? 53 : 42) : part.last ? 57 : 47);

export function ProcedureList() {
  const subspecialties = useStore((s) => s.subspecialties);
  const procedures = useStore((s) => s.procedures);
  const surgeons = useStore((s) => s.surgeons);
  const search = useStore((s) => s.sidebarSearch);
  const [flags, setFlags] = useState<Record<string, boolean>>({});
  const [choices, setChoices] = useState<Record<string, string | null>>({});
  const searchBox = useRef<HTMLInputElement | null>(null);
  useEffect(() => searchBox.current?.focus(), []);

  const searching = search.trim() !== '';
  const groups = useMemo(() => groupProcedures(subspecialties, procedures, search), [subspecialties, procedures, search]);
  const parts = useMemo(() => listParts(groups, flags, searching), [groups, flags, searching]);

  const toggle = useCallback((id: string) => setFlags((f) => ({ ...f, [id]: toggledFlag(f[id], searching) })), [searching]);
  const chosenRef = useRef(choices);
  useEffect(() => {
    chosenRef.current = choices;
  }, [choices]);
  const open = useCallback((procId: string) => void openProcedure(procId, chosenRef.current[procId] ?? useStore.getState().activeSurgeonId), []);
  const choose = useCallback((procId: string, id: string | null) => setChoices((c) => ({ ...c, [procId]: id })), []);
  const surgeonsByGroup = useMemo(() => {
    const map = new Map<string, Surgeon[]>();
    for (const g of subspecialties) map.set(g.id, surgeonsOfGroup(surgeons, g.id));
    return map;
  }, [subspecialties, surgeons]);

  const render = useCallback(
    (part: ListPart) => {
      if (part.kind === 'group') {
        const { group: g, collapsed } = part;
        return (
          <div className={`list-part first${collapsed || g.procedures.length === 0 ? ' last' : ''}`}>
            <GroupHeader group={g} collapsed={collapsed} onToggle={toggle} />
          </div>
        );
      }
      return (
        <div className={`list-part${part.last ? ' last' : ''}`}>
          <ListRow
            procedure={part.procedure}
            surgeons={surgeonsByGroup.get(part.groupId) ?? NO_SURGEONS}
            chosen={choices[part.procedure.id] ?? null}
            onOpen={open}
            onChoose={choose}
          />
        </div>
      );
    },
    [toggle, surgeonsByGroup, choices, open, choose],
  );

  return (
    <div className="procedure-list" data-view="Procedures">
      <p className="list-intro">Browse by subspecialty — choose a surgeon then open a procedure</p>
      <div className="list-search">
        <SearchIcon size={15} />
        <input
          ref={searchBox}
          type="text"
          placeholder="Search procedures..."
          data-view-search=""
          aria-label="Search procedures"
          value={search}
          onChange={(e) => useStore.getState().setSidebarSearch(e.target.value)}
        />
      </div>
      {groups.length === 0 ? (
        <div className="empty-state">
          <ListIcon size={40} />
          {searching ? (
            <>
              <h2>No matching procedures</h2>
              <p>Try a different search term.</p>
            </>
          ) : (
            <>
              <h2>No procedures yet</h2>
              <p>Add a procedure from the sidebar to get started.</p>
            </>
          )}
        </div>
      ) : (
        <WindowedRows rows={parts} rowKey={partKey} estimate={partHeight} render={render} />
      )}
    </div>
  );
}

const GroupHeader = memo(function GroupHeader({ group: g, collapsed, onToggle }: { group: ProcedureGroup; collapsed: boolean; onToggle: (id: string) => void }) {
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onToggle(g.id);
    }
  };
  return (
    <div
      className="list-group-header"
      role="button"
      tabIndex={0}
      aria-expanded={!collapsed}
      aria-label={`${g.name}, ${plural(g.procedures.length, 'procedure')}`}
      onClick={() => onToggle(g.id)}
      onKeyDown={onKeyDown}
    >
      <span className={`list-chevron${collapsed ? '' : ' open'}`} aria-hidden="true">
        ▶
      </span>
      <span className="list-group-name">{g.name}</span>
      <span className="list-group-count">{plural(g.procedures.length, 'procedure')}</span>
    </div>
  );
});
