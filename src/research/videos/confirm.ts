/** Deleting a library video once its card was confirmed: the store action, then the row leaves the list. */
import type { MediaItem } from '../../db';
import { useStore } from '../../store';

export async function confirmDeleteVideo(m: MediaItem, drop: (id: number) => void): Promise<void> {
  try {
    await useStore.getState().deleteMedia(m.id);
    drop(m.id);
  } catch (e) {
    // A refused delete (offline program) leaves the card; the read-only notice says why.
    console.warn('[research/videos] the video was not deleted:', e instanceof Error ? e.message : String(e));
  }
}
