/**
 * The sidebar panel of the favorites view: the starred procedures of this
 * session, in the order they were starred (a drop reorders the catalogue,
 * never this list).
 */
import { Star } from 'lucide-react';
import { useMemo } from 'react';
import { useStore, type Favorite } from '../../store';
import { WindowedRows } from '../../ui/WindowedRows';
import { favoriteRowKey, favoriteRows, type FavoriteRow } from '../../procedures/list/favoriteRows';
import { useCatalogueDrag } from './catalogueDrag';
import { useCatalogueDialogs } from './dialogs/CatalogueDialogs';
import { procedureMenuItems } from './procedureMenu';
import { useSidebarOverlays } from './sidebarOverlays';

async function openFavorite(f: Favorite): Promise<void> {
  const s = useStore.getState();
  try {
    if (f.surgeonId) await s.setSurgeon(f.surgeonId);
    await s.setSelectedProc(f.procId);
  } catch (e) {
    console.error('Opening the favorite failed:', e);
  }
  useStore.getState().setActiveNav('procedures');
}

/** A row's height before it is measured: one line, or two with the surgeon. */
const rowHeight = (r: FavoriteRow) => (r.surgeon ? 49 : 32);

export function FavoritesPanel() {
  const favorites = useStore((s) => s.favorites);
  const procedures = useStore((s) => s.procedures);
  const surgeons = useStore((s) => s.surgeons);
  const selectedProcId = useStore((s) => s.selectedProcId);
  const drag = useCatalogueDrag();
  const { dialogs, element } = useCatalogueDialogs();
  const overlays = useSidebarOverlays();

  const rows = useMemo(() => favoriteRows(favorites, procedures, surgeons), [favorites, procedures, surgeons]);

  return (
    <div className="favorites-panel">
      <div className="favorites-label">Starred Procedures</div>
      {rows.length === 0 && <p className="favorites-empty">Star a procedure to add it here</p>}
      <WindowedRows
        role="list"
        aria-label="Starred Procedures"
        rows={rows}
        rowKey={favoriteRowKey}
        estimate={rowHeight}
        keep={drag.dragged ? rows.filter((r) => r.procedure.id === drag.dragged).map(favoriteRowKey) : []}
        render={({ favorite: f, procedure: proc, surgeon }) => {
          const classes = ['favorite-row'];
          if (proc.id === selectedProcId) classes.push('selected');
          if (drag.procMarker === proc.id) classes.push('drop-line');
          if (drag.dragged === proc.id) classes.push('dragging');
          return (
            <div
              role="listitem"
              tabIndex={0}
              className={classes.join(' ')}
              onClick={() => void openFavorite(f)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void openFavorite(f);
              }}
              onContextMenu={(e) => overlays.openContextMenu(e, procedureMenuItems(proc, dialogs, overlays))}
              {...drag.procedureHandlers(proc.id)}
            >
              <Star size={14} className="favorite-star" fill="currentColor" aria-hidden="true" />
              <span className="favorite-text">
                <span className="favorite-name">{proc.name}</span>
                {surgeon && <span className="favorite-surgeon">{surgeon.name}</span>}
              </span>
            </div>
          );
        }}
      />
      {element}
    </div>
  );
}
