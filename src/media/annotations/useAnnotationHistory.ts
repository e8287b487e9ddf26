/**
 * The history of one viewer instance as a hook: one history object for the
 * instance's life (its stacks are always the latest, so key handlers that
 * are registered once see current contents), reset when the media id
 * changes, and the history keys on the window while mounted.
 */
import { useEffect, useState } from 'react';
import type { MediaKey } from '../../db';
import { createAnnotationHistory, listenForHistoryKeys, type AnnotationHistory } from './history';

export interface AnnotationHistoryView {
  history: AnnotationHistory;
  canUndo: boolean;
  canRedo: boolean;
  busy: boolean;
}

type Flags = Omit<AnnotationHistoryView, 'history'>;
const flagsOf = (h: AnnotationHistory): Flags => ({ canUndo: h.undoStack.length > 0, canRedo: h.redoStack.length > 0, busy: h.busy });

export function useAnnotationHistory(mediaId: MediaKey, reload: () => unknown): AnnotationHistoryView {
  const [flags, setFlags] = useState<Flags>({ canUndo: false, canRedo: false, busy: false });
  const [history] = useState(() => {
    const h: AnnotationHistory = createAnnotationHistory({
      mediaId,
      reload,
      onChange: () => setFlags(flagsOf(h)),
    });
    return h;
  });

  useEffect(() => {
    history.setReload(reload);
  }, [history, reload]);

  useEffect(() => {
    if (history.mediaId !== mediaId) history.reset(mediaId);
  }, [history, mediaId]);

  useEffect(() => listenForHistoryKeys(window, () => history), [history]);

  return { history, ...flags };
}
