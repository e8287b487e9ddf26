/**
 * Drag and drop of the sidebar's catalogue entries: procedures carry
 * "text/procId", specialty headers "text/subId". Every drop and every drag
 * end clears the whole drag state.
 */
import { useMemo, useState, type DragEvent } from 'react';
import { useStore } from '../../store';
import { procedureOnProcedure, subspecialtyOnSubspecialty } from './procedureTreeModel';

export const PROC_DATA = 'text/procId';
export const SUB_DATA = 'text/subId';

function report(what: string, work: Promise<unknown>): void {
  work.catch((e: unknown) => {
    console.error(`${what} failed:`, e);
    window.alert(e instanceof Error ? e.message : String(e));
  });
}

const readData = (e: DragEvent, type: string) => {
  try {
    return e.dataTransfer?.getData(type) ?? '';
  } catch {
    return '';
  }
};

/** Applies the procedure-on-procedure rule for `dragged` dropped on `target`. */
export function dropProcedureOnProcedure(dragged: string, target: string): void {
  const s = useStore.getState();
  const drop = procedureOnProcedure(s.procedures, dragged, target);
  if (drop.kind === 'move') report('Move', s.moveProcedure(drop.procId, drop.subspecialtyId));
  else if (drop.kind === 'reorder') report('Reorder', s.reorderProcedures(drop.items));
}

/** A drop on specialty header `subId`: a procedure goes last in it; a specialty takes its place. */
export function dropOnSubspecialty(procId: string, draggedSub: string, subId: string): void {
  const s = useStore.getState();
  if (procId) {
    report('Move', s.moveProcedure(procId, subId));
    return;
  }
  const items = subspecialtyOnSubspecialty(s.subspecialties, draggedSub, subId);
  if (items) report('Reorder', s.reorderSubspecialties(items));
}

export interface DragHandlers {
  draggable: true;
  onDragStart(e: DragEvent): void;
  onDragOver(e: DragEvent): void;
  onDragLeave(): void;
  onDrop(e: DragEvent): void;
  onDragEnd(): void;
}

export interface CatalogueDrag {
  dragged: string | null;
  procMarker: string | null;
  subMarker: string | null;
  /** Handlers of a procedure entry (a tree entry or a favorite row); the same object for an id on every render. */
  procedureHandlers(procId: string): DragHandlers;
  /** Handlers of a specialty header; the same object for an id on every render. */
  headerHandlers(subId: string): DragHandlers;
}

export function useCatalogueDrag(): CatalogueDrag {
  const [dragged, setDragged] = useState<string | null>(null);
  const [procMarker, setProcMarker] = useState<string | null>(null);
  const [subMarker, setSubMarker] = useState<string | null>(null);
  // Made once and kept per id, so entries that did not change need not be drawn again.
  const [handlers] = useState(() => dragHandlers(setDragged, setProcMarker, setSubMarker));
  // The same object while the drag state is unchanged.
  return useMemo(() => ({ dragged, procMarker, subMarker, ...handlers }), [dragged, procMarker, subMarker, handlers]);
}

type Setter = (next: string | null | ((current: string | null) => string | null)) => void;

function dragHandlers(setDragged: Setter, setProcMarker: Setter, setSubMarker: Setter): Pick<CatalogueDrag, 'procedureHandlers' | 'headerHandlers'> {
  const cache = new Map<string, DragHandlers>();
  const clear = () => {
    setDragged(null);
    setProcMarker(null);
    setSubMarker(null);
  };
  const cached = (key: string, make: () => DragHandlers) => {
    let h = cache.get(key);
    if (!h) {
      h = make();
      cache.set(key, h);
    }
    return h;
  };
  return {
    procedureHandlers: (procId) =>
      cached(`p:${procId}`, () => ({
        draggable: true,
        onDragStart: (e) => {
          e.stopPropagation();
          if (e.dataTransfer) {
            e.dataTransfer.effectAllowed = 'move';
            e.dataTransfer.setData(PROC_DATA, procId);
          }
          setDragged(procId);
        },
        onDragOver: (e) => {
          e.preventDefault();
          e.stopPropagation();
          setProcMarker(procId);
          setSubMarker(null);
        },
        onDragLeave: () => setProcMarker((m) => (m === procId ? null : m)),
        onDrop: (e) => {
          e.preventDefault();
          e.stopPropagation();
          const p = readData(e, PROC_DATA);
          clear();
          if (p && p !== procId) dropProcedureOnProcedure(p, procId);
        },
        onDragEnd: clear,
      })),
    headerHandlers: (subId) =>
      cached(`s:${subId}`, () => ({
        draggable: true,
        onDragStart: (e) => {
          if (e.dataTransfer) {
            e.dataTransfer.effectAllowed = 'move';
            e.dataTransfer.setData(SUB_DATA, subId);
          }
          setDragged(subId);
        },
        onDragOver: (e) => {
          e.preventDefault();
          setSubMarker(subId);
          setProcMarker(null);
        },
        onDragLeave: () => setSubMarker((m) => (m === subId ? null : m)),
        onDrop: (e) => {
          e.preventDefault();
          const p = readData(e, PROC_DATA);
          const s = readData(e, SUB_DATA);
          clear();
          dropOnSubspecialty(p, s, subId);
        },
        onDragEnd: clear,
      })),
  };
}
