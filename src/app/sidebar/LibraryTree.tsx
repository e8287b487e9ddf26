/**
 * The sidebar panels of the evidence and video libraries: the procedures by
 * specialty with their media counts, then the custom sections. One component;
 * `LIBRARY_TREES` tells the two apart.
 */
import { Pencil, Search, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState, type MouseEvent } from 'react';
import type { CustomSection, Procedure } from '../../db/types';
import { getMediaCountsByContext } from '../../db/repositories';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import type { ContextMenuItem } from '../../ui/ContextMenu';
import { useCatalogueDrag } from './catalogueDrag';
import { DialogButtons, DialogField, DialogFrame, useCatalogueDialogs } from './dialogs/CatalogueDialogs';
import { FormButtons, onKeys, useFocusOnMount } from './CatalogueFooter';
import { buildLibraryTree, countsByProcedure, LIBRARY_TREES, libraryRows, type LibraryKind, type LibraryRow, type LibraryTreeConfig } from './libraryTreeModel';
import { TreeHeader, TreeRows } from './TreeHeader';
import { procedureMenuItems } from './procedureMenu';
import { publishMenuItems } from './publishMenu';
import { useSidebarLists } from './sidebarLists';
import { menuHeaderLabel, useSidebarOverlays } from './sidebarOverlays';
import './lists.css';

const report = (what: string) => (e: unknown) => {
  console.error(`${what}:`, e);
  window.alert(e instanceof Error ? e.message : String(e));
};

function RenameSectionDialog({ section, onClose }: { section: CustomSection; onClose: () => void }) {
  const [text, setText] = useState(section.name);
  const apply = () => {
    const name = text.trim();
    if (!name) return;
    useStore.getState().renameCustomSection(section.id, name).catch(report('Renaming the section failed'));
    onClose();
  };
  return (
    <DialogFrame title="Rename Section" onClose={onClose}>
      <DialogField label="Section name" value={text} onChange={setText} onApply={apply} onClose={onClose} />
      <DialogButtons onCancel={onClose} applyLabel="Rename" onApply={apply} />
    </DialogFrame>
  );
}

function NewSectionForm({ config, onDone }: { config: LibraryTreeConfig; onDone: () => void }) {
  const [text, setText] = useState('');
  const ref = useFocusOnMount<HTMLInputElement>();
  const add = () => {
    const name = text.trim();
    if (!name) return;
    useStore.getState().addCustomSection(name, config.sectionType).catch(report('Adding the section failed'));
    setText('');
    onDone();
  };
  return (
    <div className="catalogue-form">
      <input ref={ref} type="text" aria-label="Section name" placeholder="Section name..." value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKeys(add, onDone)} />
      <FormButtons onAdd={add} onCancel={onDone} busy={false} />
    </div>
  );
}

const rowKeyOf = (row: LibraryRow) => row.key;
const rowData = (row: LibraryRow): Record<`data-${string}`, string> =>
  row.kind === 'header'
    ? { 'data-subspecialty': row.block.subspecialty.id }
    : row.kind === 'procedure'
      ? { 'data-subspecialty': row.procedure.subspecialty_id }
      : { 'data-section': row.section.id };
const estimateRow = (row: LibraryRow) => (row.kind === 'procedure' || row.kind === 'view' ? 27 : 29);

function LibraryTree({ kind }: { kind: LibraryKind }) {
  const config = LIBRARY_TREES[kind];
  const subspecialties = useStore((s) => s.subspecialties);
  const procedures = useStore((s) => s.procedures);
  const customSections = useStore((s) => s.customSections);
  const selected = useStore((s) => s[config.selectedField]);
  const { search, setSearch, counts, setCounts } = useSidebarLists();
  const overlays = useSidebarOverlays();
  const drag = useCatalogueDrag();
  const { dialogs, element: dialogElement } = useCatalogueDialogs();
  const [openSubs, setOpenSubs] = useState<Record<string, boolean>>({});
  const [openSections, setOpenSections] = useState<Record<string, boolean>>({});
  const [renaming, setRenaming] = useState<CustomSection | null>(null);
  const [adding, setAdding] = useState(false);
  const text = search[kind];
  const ownCounts = counts[kind];

  // Read on each entry into the view; a failed read keeps what was shown.
  useEffect(() => {
    let live = true;
    getMediaCountsByContext(config.context)
      .then((rows) => live && setCounts(kind, countsByProcedure(rows)))
      .catch((e: unknown) => console.warn(`[Sidebar] ${config.context} counts could not be read:`, e));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind]);

  const tree = useMemo(
    () => buildLibraryTree(subspecialties, procedures, customSections, text, config.sectionType, ownCounts),
    [subspecialties, procedures, customSections, text, config.sectionType, ownCounts],
  );

  const headerMenu = (e: MouseEvent, id: string, name: string) => {
    const loaded = procedures.filter((p) => p.subspecialty_id === id).length;
    overlays.openContextMenu(e, [
      { type: 'header', label: menuHeaderLabel(name) },
      { label: 'Rename', icon: Pencil, action: () => dialogs.openRename('subspecialty', id, name) },
      { type: 'separator' },
      { label: 'Delete Specialty', icon: Trash2, danger: true, action: () => dialogs.openDelete('specialty', id, name, loaded) },
    ]);
  };
  const sectionMenu = (e: MouseEvent, section: CustomSection) => {
    const items: ContextMenuItem[] = [
      { type: 'header', label: section.name },
      { label: 'Rename', icon: Pencil, action: () => setRenaming(section) },
      { type: 'separator' },
      ...publishMenuItems(overlays, 'customSection', section.id, section.name),
      {
        label: 'Delete Section',
        icon: Trash2,
        danger: true,
        action: () =>
          void confirmDialog(config.deleteQuestion(section.name), { action: 'Delete' }).then((yes) => {
            if (yes) useStore.getState().deleteCustomSection(section.id).catch(report('Deleting the section failed'));
          }),
      },
    ];
    overlays.openContextMenu(e, items);
  };

  const rows = useMemo(() => libraryRows(tree, openSubs, openSections), [tree, openSubs, openSections]);

  const entry = (p: Procedure) => {
    const count = ownCounts[p.id] ?? 0;
    const classes = ['tree-proc', 'with-badge'];
    if (p.id === selected) classes.push('selected');
    if (drag.dragged === p.id) classes.push('dragging');
    if (drag.procMarker === p.id) classes.push('drop-line');
    return (
      <div
        role="treeitem"
        aria-selected={p.id === selected}
        tabIndex={0}
        className={classes.join(' ')}
        title={p.name}
        onClick={() => config.select(useStore.getState(), p.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') config.select(useStore.getState(), p.id);
        }}
        onContextMenu={(e) => overlays.openContextMenu(e, procedureMenuItems(p, dialogs, overlays))}
        {...drag.procedureHandlers(p.id)}
      >
        <span className="tree-proc-name">{p.name}</span>
        {count > 0 ? <span className="tree-badge">{count}</span> : null}
      </div>
    );
  };

  const renderRow = (row: LibraryRow) => {
    if (row.kind === 'procedure') return entry(row.procedure);
    if (row.kind === 'header') {
      const { subspecialty, procedures: listed, count } = row.block;
      const { id, name } = subspecialty;
      return (
        <TreeHeader
          look="specialty"
          name={name}
          expanded={row.expanded}
          badge={count}
          count={listed.length}
          dropTarget={drag.subMarker === id}
          dragging={drag.dragged === id}
          onToggle={() => setOpenSubs((x) => ({ ...x, [id]: !row.expanded }))}
          onMenu={(e) => headerMenu(e, id, name)}
          drag={drag.headerHandlers(id)}
        />
      );
    }
    const section = row.section;
    if (row.kind === 'section') {
      return (
        <TreeHeader
          look="section"
          name={section.name}
          expanded={row.expanded}
          onToggle={() => setOpenSections((x) => ({ ...x, [section.id]: !row.expanded }))}
          onMenu={(e) => sectionMenu(e, section)}
        />
      );
    }
    return (
      <div role="treeitem" tabIndex={0} className="library-section-view" onClick={() => config.viewSection(useStore.getState(), section.id)}>
        View section →
      </div>
    );
  };

  return (
    <div className={`library-tree tone-${config.tone}`} data-library={kind}>
      <label className="tree-search">
        <Search size={13} aria-hidden="true" />
        <input
          type="text"
          placeholder="Search procedures or sections..."
          data-view-search=""
          aria-label="Search procedures or sections"
          value={text}
          onChange={(e) => setSearch(kind, e.target.value)}
        />
      </label>
      <TreeRows
        rows={rows}
        rowKey={rowKeyOf}
        estimate={estimateRow}
        render={renderRow}
        rowData={rowData}
        keep={[drag.dragged ? `p:${drag.dragged}` : null, drag.dragged ? `s:${drag.dragged}` : null]}
        label={config.label}
      />
      <div className="catalogue-footer">
        {adding ? (
          <NewSectionForm config={config} onDone={() => setAdding(false)} />
        ) : (
          <button type="button" className={`catalogue-add section-${config.tone}`} onClick={() => setAdding(true)}>
            + New Section
          </button>
        )}
      </div>
      {renaming && <RenameSectionDialog section={renaming} onClose={() => setRenaming(null)} />}
      {dialogElement}
    </div>
  );
}

export const EvidenceTree = () => <LibraryTree kind="evidence" />;
export const VideoTree = () => <LibraryTree kind="video" />;
