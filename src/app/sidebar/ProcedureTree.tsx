/**
 * The sidebar panel of the procedures view: the searchable tree of
 * specialties, groups and procedures, with drag and drop, right-click menus,
 * the catalogue dialogs and the forms that add a specialty or a procedure.
 */
import { FolderPen, FolderX, Pencil, Search, Trash2, ListTree } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import type { Procedure } from '../../db';
import { useStore } from '../../store';
import type { ContextMenuItem } from '../../ui/ContextMenu';
import { useAfterPaint } from '../../ui/useAfterPaint';
import { useCatalogueDrag, type DragHandlers } from './catalogueDrag';
import { useCatalogueDialogs, type CatalogueDialogControls } from './dialogs/CatalogueDialogs';
import { CatalogueFooter } from './CatalogueFooter';
import { procedureMenuItems } from './procedureMenu';
import { buildTree, groupKey, groupOf, markRows, procedureRowKey, treeRows, type ShownRow, type TreeGroup, type TreeRow, type TreeSection } from './procedureTreeModel';
import { TreeHeader, TreeRows } from './TreeHeader';
import { menuHeaderLabel, useSidebarOverlays } from './sidebarOverlays';

function alertFailure(what: string) {
  return (e: unknown) => {
    console.error(`${what}:`, e);
    window.alert(e instanceof Error ? e.message : String(e));
  };
}

/** Opens a procedure from the tree, then shows the procedures view. */
function openProcedure(procId: string): void {
  const s = useStore.getState();
  void Promise.resolve(s.setSelectedProc(procId))
    .catch(alertFailure('Opening the procedure failed'))
    .finally(() => useStore.getState().setActiveNav('procedures'));
}

interface EntryProps {
  proc: Procedure;
  selected: boolean;
  indented: boolean;
  dragging: boolean;
  marked: boolean;
  handlers: DragHandlers;
  onMenu: (e: MouseEvent, proc: Procedure) => void;
}

/** Drawn again only when what it shows changed (a keystroke over 1,000 entries redraws the few that did). */
const sameEntry = (a: EntryProps, b: EntryProps) =>
  a.proc.id === b.proc.id &&
  a.proc.name === b.proc.name &&
  a.selected === b.selected &&
  a.indented === b.indented &&
  a.dragging === b.dragging &&
  a.marked === b.marked &&
  a.handlers === b.handlers &&
  a.onMenu === b.onMenu;

const ProcedureEntry = memo(function ProcedureEntry({ proc, selected, indented, dragging, marked, handlers, onMenu }: EntryProps) {
  const classes = ['tree-proc'];
  if (selected) classes.push('selected');
  if (indented) classes.push('indented');
  if (dragging) classes.push('dragging');
  if (marked) classes.push('drop-line');
  return (
    <div
      role="treeitem"
      aria-selected={selected}
      tabIndex={0}
      className={classes.join(' ')}
      title={proc.name}
      onClick={() => openProcedure(proc.id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') openProcedure(proc.id);
      }}
      onContextMenu={(e) => onMenu(e, proc)}
      {...handlers}
    >
      {proc.name}
    </div>
  );
}, sameEntry);

function askGroupRename(procs: Procedure[], current: string): void {
  const answer = window.prompt('Rename group:', current);
  if (answer === null || !answer.trim()) return;
  const name = answer.trim();
  const s = useStore.getState();
  for (const p of procs) s.setProcedureGroup(p.id, name).catch(alertFailure('Renaming the group failed'));
}

function ungroupAll(procs: Procedure[]): void {
  const s = useStore.getState();
  for (const p of procs) s.setProcedureGroup(p.id, '').catch(alertFailure('Removing the group failed'));
}

/** "Group a Procedure": the first listed procedure whose name holds the answer gets the group dialog. */
function askProcedureToGroup(section: TreeSection, dialogs: CatalogueDialogControls): void {
  const answer = window.prompt('Enter procedure name to find (partial match):');
  if (answer === null || !answer.trim()) return;
  const wanted = answer.trim().toLowerCase();
  const hit = section.procedures.find((p) => p.name.toLowerCase().includes(wanted));
  if (!hit) {
    window.alert('Procedure not found in this subspecialty.');
    return;
  }
  dialogs.openGroup(hit.id, groupOf(hit));
}

const rowKeyOf = (row: TreeRow) => row.key;
const rowData = (row: TreeRow) => ({ 'data-subspecialty': row.kind === 'procedure' ? row.procedure.subspecialty_id : row.section.subspecialty.id });
/** Heights before measuring, as laid out: one-line entries and headers. */
const estimateRow = (row: TreeRow) => (row.kind === 'procedure' ? 29 : 28);

export function ProcedureTree() {
  const subspecialties = useStore((s) => s.subspecialties);
  const procedures = useStore((s) => s.procedures);
  const search = useStore((s) => s.sidebarSearch);
  const openSpecialties = useStore((s) => s.openSpecialties);
  const selectedProcId = useStore((s) => s.selectedProcId);
  const activeNav = useStore((s) => s.activeNav);
  const [collapsedGroups, setCollapsedGroups] = useState<Record<string, boolean>>({});
  const drag = useCatalogueDrag();
  const { dialogs, element: dialogElement } = useCatalogueDialogs();
  const overlays = useSidebarOverlays();
  const sections = useMemo(() => buildTree(subspecialties, procedures, search), [subspecialties, procedures, search]);
  const highlighted = activeNav === 'procedures' ? selectedProcId : null;
  // A search opens the headers it matches each time its text changes; a header closed meanwhile stays closed.
  // The sections are this render's, built once for the keystroke.
  const expandedFor = useRef<string | null>(null);
  useEffect(() => {
    if (expandedFor.current === search) return;
    expandedFor.current = search;
    if (!search.trim()) return;
    const { expandSpecialty } = useStore.getState();
    for (const section of sections) expandSpecialty(section.subspecialty.id);
  }, [search, sections]);

  // The open procedure shows in the tree: when it opens (or moves), its specialty and its group expand
  // and its entry scrolls into the panel. The tree follows a frame after the opened page is drawn, so
  // the rows that brings into the panel do not hold up the page.
  const followed = useAfterPaint(selectedProcId);
  const open = procedures.find((p) => p.id === followed) ?? null;
  const openSub = open?.subspecialty_id ?? null;
  const openGroupKey = open && groupOf(open) ? groupKey(open.subspecialty_id, groupOf(open)) : null;
  useEffect(() => {
    if (openSub) useStore.getState().expandSpecialty(openSub);
  }, [followed, openSub]);
  const [revealed, setRevealed] = useState<string | null>(null);
  const openKey = `${followed ?? ''}|${openGroupKey ?? ''}`;
  if (revealed !== openKey) {
    setRevealed(openKey);
    if (openGroupKey && collapsedGroups[openGroupKey] === false) setCollapsedGroups({ ...collapsedGroups, [openGroupKey]: true });
  }
  const openShown = Boolean(openSub && openSpecialties[openSub]);
  // Its entry is scrolled into the panel (above the footer), also when the window changes size.
  const revealKey = highlighted && highlighted === followed && openShown ? procedureRowKey(highlighted) : null;
  const tree = useMemo(() => treeRows(sections, openSpecialties, collapsedGroups), [sections, openSpecialties, collapsedGroups]);
  const rows = useMemo(() => markRows(tree, highlighted, drag), [tree, highlighted, drag]);

  const procMenu = useCallback(
    (e: MouseEvent, proc: Procedure) => overlays.openContextMenu(e, procedureMenuItems(proc, dialogs, overlays)),
    [overlays, dialogs],
  );
  const { procedureHandlers, headerHandlers } = drag;
  // One function while what the rows show is unchanged, so a keystroke draws only the rows it adds.
  const renderRow = useCallback(
    (row: ShownRow) => {
      const headerMenu = (e: MouseEvent, section: TreeSection) => {
        const { id, name } = section.subspecialty;
        const loaded = useStore.getState().procedures.filter((p) => p.subspecialty_id === id).length;
        const items: ContextMenuItem[] = [
          { type: 'header', label: menuHeaderLabel(name) },
          { label: 'Rename', icon: Pencil, action: () => dialogs.openRename('subspecialty', id, name) },
          { type: 'separator' },
          { label: 'Delete Specialty', icon: Trash2, danger: true, action: () => dialogs.openDelete('specialty', id, name, loaded) },
          { type: 'separator' },
          { label: 'Group a Procedure', icon: ListTree, action: () => askProcedureToGroup(section, dialogs) },
        ];
        overlays.openContextMenu(e, items);
      };
      const groupMenu = (e: MouseEvent, group: TreeGroup) =>
        overlays.openContextMenu(e, [
          { type: 'header', label: menuHeaderLabel(group.name) },
          { label: 'Rename Group', icon: FolderPen, action: () => askGroupRename(group.procedures, group.name) },
          { label: 'Remove Group (ungroup all)', icon: FolderX, danger: true, action: () => ungroupAll(group.procedures) },
        ]);
      if (row.kind === 'procedure') {
        const p = row.procedure;
        return (
          <ProcedureEntry
            proc={p}
            selected={row.selected === true}
            indented={row.indented}
            dragging={row.dragging === true}
            marked={row.marked === true}
            handlers={procedureHandlers(p.id)}
            onMenu={procMenu}
          />
        );
      }
      if (row.kind === 'group') {
        const g = row.group;
        return (
          <TreeHeader
            look="group"
            name={g.name}
            expanded={row.expanded}
            count={g.procedures.length}
            onToggle={() => setCollapsedGroups((c) => ({ ...c, [g.key]: c[g.key] === false }))}
            onMenu={(e) => groupMenu(e, g)}
          />
        );
      }
      const { id, name } = row.section.subspecialty;
      return (
        <TreeHeader
          look="specialty"
          name={name.toUpperCase()}
          title={name}
          expanded={row.expanded}
          count={row.section.procedures.length}
          dropTarget={row.marked === true}
          dragging={row.dragging === true}
          onToggle={() => useStore.getState().toggleSpecialty(id)}
          onMenu={(e) => headerMenu(e, row.section)}
          drag={headerHandlers(id)}
        />
      );
    },
    [dialogs, overlays, procedureHandlers, headerHandlers, procMenu],
  );
  const draggedKey = drag.dragged ? (procedures.some((p) => p.id === drag.dragged) ? procedureRowKey(drag.dragged) : `s:${drag.dragged}`) : null;

  return (
    <div className="procedure-tree">
      <label className="tree-search">
        <Search size={13} aria-hidden="true" />
        <input
          type="text"
          placeholder="Search procedures..."
          data-view-search=""
          aria-label="Search procedures"
          value={search}
          onChange={(e) => useStore.getState().setSidebarSearch(e.target.value)}
        />
      </label>
      <TreeRows
        rows={rows}
        rowKey={rowKeyOf}
        estimate={estimateRow}
        render={renderRow}
        rowData={rowData}
        keep={[draggedKey]}
        reveal={revealKey}
        label="Procedures"
      />
      <CatalogueFooter />
      {dialogElement}
    </div>
  );
}
