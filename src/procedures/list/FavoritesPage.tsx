/** The procedures the user starred, each with the surgeon it was starred for. */
import { useMemo } from 'react';
import { useStore } from '../../store';
import { WindowedRows } from '../../ui/WindowedRows';
import { StarIcon } from '../icons';
import { favoriteRowKey, favoriteRows, type FavoriteRow } from './favoriteRows';
import { openProcedure } from './openProcedure';
import './list.css';

/** A row's height with the gap below it, before it is measured: one line, or two with the surgeon. */
const rowHeight = (r: FavoriteRow) => (r.surgeon ? 72 : 56);

export function FavoritesPage() {
  const favorites = useStore((s) => s.favorites);
  const procedures = useStore((s) => s.procedures);
  const surgeons = useStore((s) => s.surgeons);
  const shown = useMemo(() => favoriteRows(favorites, procedures, surgeons), [favorites, procedures, surgeons]);

  if (shown.length === 0) {
    return (
      <div className="empty-state" data-view="Favorites">
        <StarIcon size={40} />
        <h2>No starred procedures yet</h2>
        <p>Open a procedure and click the star next to its name to keep it here for quick access.</p>
      </div>
    );
  }
  const n = shown.length;
  return (
    <div className="favorites-page" data-view="Favorites">
      <p className="list-intro">
        {`${n} starred procedure${n === 1 ? '' : 's'}`} — click one to open it with its surgeon already selected.
      </p>
      <WindowedRows rows={shown} rowKey={favoriteRowKey} estimate={rowHeight} render={({ favorite, procedure, surgeon }) => {
        const open = () => void openProcedure(procedure.id, favorite.surgeonId);
        return (
          <div className="list-row favorite-row">
            <StarIcon size={18} filled />
            <button type="button" className="favorite-names" onClick={open}>
              <span className="list-row-name-text">{procedure.name}</span>
              {surgeon ? <span className="favorite-surgeon">{surgeon.name}</span> : null}
            </button>
            <button
              type="button"
              className="list-open-button subtle"
              title="Remove from favorites"
              onClick={() => useStore.getState().toggleFavorite(favorite.procId, favorite.surgeonId)}
            >
              Unstar
            </button>
            <button type="button" className="list-open-button" onClick={open}>
              Open →
            </button>
          </div>
        );
      }} />
    </div>
  );
}
