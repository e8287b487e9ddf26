/** The starred pairs the favorites page and the sidebar's favorites list show. */
import type { Procedure, Surgeon } from '../../db';
import type { Favorite } from '../../store';

export interface FavoriteRow {
  favorite: Favorite;
  procedure: Procedure;
  surgeon: Surgeon | null;
}

/** The favorites whose procedure is loaded, in starring order, each with its procedure and surgeon. */
export function favoriteRows(favorites: readonly Favorite[], procedures: readonly Procedure[], surgeons: readonly Surgeon[]): FavoriteRow[] {
  const procById = new Map(procedures.map((p) => [p.id, p]));
  const surgeonById = new Map(surgeons.map((s) => [s.id, s]));
  return favorites.flatMap((favorite) => {
    const procedure = procById.get(favorite.procId);
    if (!procedure) return [];
    return [{ favorite, procedure, surgeon: favorite.surgeonId ? (surgeonById.get(favorite.surgeonId) ?? null) : null }];
  });
}

export const favoriteRowKey = ({ favorite }: FavoriteRow): string => `${favorite.procId}\u0000${favorite.surgeonId ?? ''}`;
