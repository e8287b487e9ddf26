/** Every procedure grouped by subspecialty, with a search shared with the sidebar and a surgeon choice per row. */
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { Procedure, Surgeon } from '../../db';
import { useStore } from '../../store';
import { ListIcon, SearchIcon } from '../icons';
import { openProcedure } from './openProcedure';
import { SurgeonFilterSelect } from './SurgeonFilterSelect';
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

  const toggle = (id: string) => setFlags((f) => ({ ...f, [id]: toggledFlag(f[id], searching) }));
  const onHeaderKey = (id: string) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      toggle(id);
    }
  };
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
        groups.map((g) => {
          const collapsed = isCollapsed(flags, g.id, searching);
          const groupSurgeons = surgeonsByGroup.get(g.id) ?? NO_SURGEONS;
          return (
            <section key={g.id} className="list-group">
              <div
                className="list-group-header"
                role="button"
                tabIndex={0}
                aria-expanded={!collapsed}
                aria-label={`${g.name}, ${plural(g.procedures.length, 'procedure')}`}
                onClick={() => toggle(g.id)}
                onKeyDown={onHeaderKey(g.id)}
              >
                <span className={`list-chevron${collapsed ? '' : ' open'}`} aria-hidden="true">
                  ▶
                </span>
                <span className="list-group-name">{g.name}</span>
                <span className="list-group-count">{plural(g.procedures.length, 'procedure')}</span>
              </div>
              {collapsed
                ? null
                : g.procedures.map((p) => (
                    <ListRow key={p.id} procedure={p} surgeons={groupSurgeons} chosen={choices[p.id] ?? null} onOpen={open} onChoose={choose} />
                  ))}
            </section>
          );
        })
      )}
    </div>
  );
}
