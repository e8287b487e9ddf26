/**
 * Sequences the offers after each sign-in: the tour 800 ms later when not
 * completed; one update check; and, once the check has finished and no
 * update dialog is open, the unseen release notes 900 ms later — so the
 * update dialog and What's New never show together.
 */
import { useEffect, useState } from 'react';
import {
  TOUR_DELAY_MS,
  WHATS_NEW_DELAY_MS,
  defaultAfterSignInSources,
  type AfterSignInSources,
  type AvailableUpdate,
  type ReleaseNote,
} from './afterSignIn';

export interface AfterSignInState {
  tourOpen: boolean;
  update: AvailableUpdate | null;
  releaseNotes: ReleaseNote[] | null;
  closeTour(): void;
  dismissUpdate(): void;
  closeReleaseNotes(): void;
}

export function useAfterSignIn(isAuthenticated: boolean, sources: AfterSignInSources = defaultAfterSignInSources): AfterSignInState {
  const [tourOpen, setTourOpen] = useState(false);
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [checkDone, setCheckDone] = useState(false);
  const [releaseNotes, setReleaseNotes] = useState<ReleaseNote[] | null>(null);

  useEffect(() => {
    if (!isAuthenticated) return;
    let live = true;
    const tour = sources.tourPending() ? setTimeout(() => live && setTourOpen(true), TOUR_DELAY_MS) : undefined;
    sources
      .checkForUpdate()
      .catch((e: unknown) => {
        console.warn('[Selvane] Update check failed:', e instanceof Error ? e.message : String(e));
        return null;
      })
      .then((found) => {
        if (!live) return;
        setUpdate(found);
        setCheckDone(true);
      });
    return () => {
      live = false;
      clearTimeout(tour);
      setCheckDone(false);
    };
  }, [isAuthenticated, sources]);

  useEffect(() => {
    if (!checkDone || update) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    sources.unseenReleaseNotes().then(
      (notes) => {
        if (live && notes.length) timer = setTimeout(() => live && setReleaseNotes(notes), WHATS_NEW_DELAY_MS);
      },
      () => undefined,
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [checkDone, update, sources]);

  return {
    tourOpen,
    update,
    releaseNotes,
    closeTour: () => setTourOpen(false),
    dismissUpdate: () => setUpdate(null),
    closeReleaseNotes: () => {
      if (releaseNotes) sources.markReleaseNotesSeen(releaseNotes);
      setReleaseNotes(null);
    },
  };
}
