/**
 * The window's title: the open procedure or view followed by " — Selvane",
 * or "Selvane" alone outside the application shell. The shell follows the
 * page's document title, so the taskbar and the window switcher name what
 * the window shows.
 */
import { useEffect } from 'react';
import { useStore } from '../../store';
import type { AppState } from '../../store/types';

export const APP_TITLE = 'Selvane';

type TitleState = Pick<AppState, 'activeNav' | 'selectedProcId' | 'procedures' | 'selectedEvidenceProcId' | 'selectedVideoProcId'>;

const VIEW_NAMES: Record<AppState['activeNav'], string> = {
  procedures: 'Procedures',
  surgeons: 'Surgeons',
  evidence: 'Evidence Library',
  videos: 'Video Library',
  favorites: 'Favorites',
  notes: 'Notes',
  files: 'Templates',
  links: 'Links',
  settings: 'Settings',
};

/** What the window names: the procedure open in the view (as the top bar heads it), else the view. */
export function windowTitleOf(s: TitleState): string {
  const nameOf = (id: string | null) => (id ? (s.procedures.find((p) => p.id === id)?.name ?? null) : null);
  let subject: string | null = null;
  if (s.activeNav === 'procedures' || s.activeNav === 'favorites') subject = nameOf(s.selectedProcId);
  else if (s.activeNav === 'evidence') subject = nameOf(s.selectedEvidenceProcId);
  else if (s.activeNav === 'videos') subject = nameOf(s.selectedVideoProcId);
  const shown = (subject ?? '').trim() || VIEW_NAMES[s.activeNav] || '';
  return shown ? `${shown} — ${APP_TITLE}` : APP_TITLE;
}

/** Keeps the document title on what the shell shows; back to "Selvane" when the shell goes (sign-out). */
export function useWindowTitle(): void {
  const title = useStore(windowTitleOf);
  useEffect(() => {
    document.title = title;
  }, [title]);
  useEffect(
    () => () => {
      document.title = APP_TITLE;
    },
    [],
  );
}
