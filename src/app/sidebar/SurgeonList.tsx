/**
 * The sidebar panel of the surgeons view: the surgeons grouped by primary
 * specialty, each with a photo to change, the operating-surgeon choice and
 * the preference drawer; the footer adds a specialty or a surgeon.
 */
import { Camera, Pencil, Search, SlidersHorizontal, Trash2 } from 'lucide-react';
import { memo, useCallback, useMemo, useState, type DragEvent, type MouseEvent } from 'react';
import type { Subspecialty, Surgeon } from '../../db/types';
import { useStore } from '../../store';
import { AvatarPlaceholder } from '../../ui/AvatarPlaceholder';
import { pickSurgeonPhoto } from '../../procedures/surgeons/surgeonPhotoFiles';
import { useCatalogueDialogs, type CatalogueDialogControls } from './dialogs/CatalogueDialogs';
import { AddItemForm, CatalogueFooter, useAddItem } from './CatalogueFooter';
import { useSidebarLists } from './sidebarLists';
import { publishMenuItems } from './publishMenu';
import { useSidebarOverlays, type SidebarOverlays } from './sidebarOverlays';
import { groupSurgeons, surgeonRows, UNASSIGNED_GROUP, UNASSIGNED_NAME, type SurgeonListRow } from './surgeonListModel';
import { TreeHeader, TreeRows } from './TreeHeader';
import './lists.css';

export const SURGEON_DATA = 'text/surgeonId';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** A round picture of the surgeon, or the placeholder when there is none or it fails to load. */
export function SurgeonAvatar({ surgeon, photoSrc, size = 46 }: { surgeon: Surgeon; photoSrc?: string | null; size?: number }) {
  const src = photoSrc || surgeon.photo_path || null;
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <AvatarPlaceholder size={size} />;
  return <img src={src} alt="" className="side-surgeon-photo" width={size} height={size} onError={() => setFailed(src)} />;
}

async function changePhoto(surgeonId: string): Promise<void> {
  try {
    const picked = await pickSurgeonPhoto(surgeonId);
    if (!picked) return;
    await useStore.getState().updateSurgeonPhoto(surgeonId, picked.photoPath, { bytes: picked.bytes, fileName: picked.fileName });
  } catch (e) {
    console.error('Surgeon photo change failed:', e);
    window.alert(`Failed to change the photo: ${messageOf(e)}`);
  }
}

function surgeonMenu(s: Surgeon, dialogs: CatalogueDialogControls, overlays?: SidebarOverlays) {
  const store = useStore.getState();
  return [
    { type: 'header' as const, label: s.name },
    { label: 'Rename', icon: Pencil, action: () => dialogs.openRename('surgeon', s.id, s.name) },
    { label: 'Edit Preferences', icon: SlidersHorizontal, action: () => store.openSurgeonPanel(s.id) },
    ...publishMenuItems(overlays, 'surgeon', s.id, s.name),
    { type: 'separator' as const },
    { label: 'Delete Surgeon', icon: Trash2, danger: true, action: () => dialogs.openDelete('surgeon', s.id, s.name) },
  ];
}

/** The line under a surgeon's name, from the specialties' names by id. */
function specialtyLine(s: Surgeon, names: ReadonlyMap<string, string>): string {
  if (!s.primary_specialty_id) return UNASSIGNED_NAME;
  return names.get(s.primary_specialty_id) || 'Surgeon';
}

/** The first name listed for each specialty id. */
function specialtyNames(subspecialties: readonly Subspecialty[]): Map<string, string> {
  const names = new Map<string, string>();
  for (const s of subspecialties) if (!names.has(s.id)) names.set(s.id, s.name);
  return names;
}

function AddSurgeonForm({ onDone }: { onDone: () => void }) {
  const subspecialties = useStore((s) => s.subspecialties);
  const [name, setName] = useState('');
  const [chosen, setChosen] = useState('');
  const { busy, run } = useAddItem('surgeon');
  const add = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    await run(async () => {
      await useStore.getState().addSurgeon({ name: trimmed, subspecialtyId: chosen || null });
      setName('');
      setChosen('');
      onDone();
    });
  };
  return (
    <AddItemForm
      nameLabel="Surgeon name"
      placeholder="Dr. Name..."
      name={name}
      onName={setName}
      specialtyLabel="Surgeon specialty"
      specialty={chosen}
      onSpecialty={setChosen}
      subspecialties={subspecialties}
      noSpecialty={UNASSIGNED_NAME}
      busy={busy}
      onAdd={() => void add()}
      onCancel={onDone}
    />
  );
}

interface RowProps {
  surgeon: Surgeon;
  specialty: string;
  active: boolean;
  marked: boolean;
  dragging: boolean;
  photoSrc: string | undefined;
  drag: RowDrag;
  onMenu: (e: MouseEvent, s: Surgeon) => void;
}

interface RowDrag {
  start(id: string, e: DragEvent): void;
  over(id: string, e: DragEvent): void;
  end(e?: DragEvent): void;
}

/** One surgeon row; drawn again only when what it shows changed, so a keystroke in the search stays cheap. */
const SurgeonRow = memo(function SurgeonRow({ surgeon: s, specialty, active, marked, dragging, photoSrc, drag, onMenu }: RowProps) {
  const classes = ['side-surgeon'];
  if (active) classes.push('active');
  if (marked) classes.push('drop-line');
  if (dragging) classes.push('dragging');
  return (
    <div
      role="treeitem"
      aria-selected={active}
      className={classes.join(' ')}
      onContextMenu={(e) => onMenu(e, s)}
      draggable
      onDragStart={(e) => drag.start(s.id, e)}
      onDragOver={(e) => drag.over(s.id, e)}
      onDrop={(e) => drag.end(e)}
      onDragEnd={() => drag.end()}
    >
      <button type="button" className="side-surgeon-avatar" title="Click to upload photo" aria-label={`Upload photo of ${s.name}`} onClick={() => void changePhoto(s.id)}>
        <SurgeonAvatar surgeon={s} photoSrc={photoSrc} />
        <span className="side-surgeon-camera" aria-hidden="true">
          <Camera size={16} />
        </span>
      </button>
      <button
        type="button"
        className="side-surgeon-text"
        title={s.name}
        onClick={() => useStore.getState().setSurgeon(s.id).catch((err: unknown) => console.error('Choosing the surgeon failed:', err))}
      >
        <span className="side-surgeon-name">{s.name}</span>
        <span className="side-surgeon-specialty">{specialty}</span>
      </button>
      <button type="button" className="side-surgeon-edit" title="Edit preferences" aria-label={`Edit preferences of ${s.name}`} onClick={() => useStore.getState().openSurgeonPanel(s.id)}>
        <Pencil size={13} />
      </button>
    </div>
  );
});

const rowKeyOf = (row: SurgeonListRow) => row.key;
const rowData = (row: SurgeonListRow) => ({ 'data-group': row.groupKey === UNASSIGNED_GROUP ? 'unassigned' : row.groupKey });
/** As laid out: headers, and surgeon rows with their 46 px picture. */
const estimateRow = (row: SurgeonListRow) => (row.kind === 'header' ? 28 : 58);

export function SurgeonList() {
  const surgeons = useStore((s) => s.surgeons);
  const subspecialties = useStore((s) => s.subspecialties);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const { photoSources, search, setSearch } = useSidebarLists();
  const overlays = useSidebarOverlays();
  const { dialogs, element: dialogElement } = useCatalogueDialogs();
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [dragged, setDragged] = useState<string | null>(null);
  const [marker, setMarker] = useState<string | null>(null);
  const text = search.surgeons;
  const groups = useMemo(() => groupSurgeons(subspecialties, surgeons, text), [subspecialties, surgeons, text]);
  const names = useMemo(() => specialtyNames(subspecialties), [subspecialties]);

  const drag = useMemo<RowDrag>(
    () => ({
      start: (id, e) => {
        e.dataTransfer?.setData(SURGEON_DATA, id);
        setDragged(id);
      },
      over: (id, e) => {
        e.preventDefault();
        setMarker((m) => (m === id ? m : id));
      },
      // The list keeps its name order: a drop only ends the drag.
      end: (e) => {
        e?.preventDefault();
        setDragged(null);
        setMarker(null);
      },
    }),
    [],
  );
  const rows = useMemo(() => surgeonRows(groups, expanded), [groups, expanded]);
  const onMenu = useCallback((e: MouseEvent, s: Surgeon) => overlays.openContextMenu(e, surgeonMenu(s, dialogs, overlays)), [overlays, dialogs]);
  // One function while what the rows show is unchanged, so a keystroke draws only the rows it adds.
  const renderRow = useCallback(
    (row: SurgeonListRow) => {
      if (row.kind === 'header') {
        const g = row.group;
        return (
          <TreeHeader
            look="specialty"
            name={g.name.toUpperCase()}
            expanded={row.expanded}
            count={g.surgeons.length}
            onToggle={() => setExpanded((x) => ({ ...x, [g.key]: !row.expanded }))}
          />
        );
      }
      const s = row.surgeon;
      return (
        <SurgeonRow
          surgeon={s}
          specialty={specialtyLine(s, names)}
          active={s.id === activeSurgeonId}
          marked={marker === s.id}
          dragging={dragged === s.id}
          photoSrc={photoSources[s.id]}
          drag={drag}
          onMenu={onMenu}
        />
      );
    },
    [names, activeSurgeonId, marker, dragged, photoSources, drag, onMenu],
  );

  return (
    <div className="surgeon-list">
      <label className="tree-search">
        <Search size={13} aria-hidden="true" />
        <input type="text" data-view-search="" placeholder="Search surgeons..." aria-label="Surgeon search" value={text} onChange={(e) => setSearch('surgeons', e.target.value)} />
      </label>
      <TreeRows
        rows={rows}
        rowKey={rowKeyOf}
        estimate={estimateRow}
        render={renderRow}
        rowData={rowData}
        keep={[dragged ? `d:${dragged}` : null]}
        label="Surgeons"
      />
      <CatalogueFooter addLabel="+ Add Surgeon" Form={AddSurgeonForm} />
      {dialogElement}
    </div>
  );
}
