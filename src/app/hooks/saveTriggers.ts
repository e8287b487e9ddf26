/**
 * When the open procedure is saved without the user asking: every five
 * minutes, on Ctrl/Cmd+S, when the page unloads and when it is hidden; and,
 * inside the desktop shell, before the window closes.
 */
import { listen } from '../../platform/bridge';
import { SHORTCUT_SAVED_EVENT } from '../../store/save';

export const AUTOSAVE_INTERVAL_MS = 300_000;
export const CLOSE_SAVE_TIMEOUT_MS = 3_000;
export const CLOSE_REQUESTED_EVENT = 'selvane://close-requested';

type Save = () => Promise<void>;

function quietly(save: Save): () => void {
  return () => {
    save().catch((e: unknown) => console.warn('[Selvane] Autosave failed:', e instanceof Error ? e.message : String(e)));
  };
}

/** Ctrl+S and Cmd+S (key "s"); Ctrl+Shift+S gives "S" and is left alone. */
export function isSaveShortcut(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): boolean {
  return (e.ctrlKey || e.metaKey) && e.key === 's';
}

/** Installs the periodic, keyboard and leaving saves; answers the function that removes them. */
export function installSaveTriggers(save: Save, target: Window = window): () => void {
  const run = quietly(save);
  const doc = target.document;
  const interval = target.setInterval(run, AUTOSAVE_INTERVAL_MS);
  const onKey = (e: KeyboardEvent) => {
    if (!isSaveShortcut(e)) return;
    e.preventDefault();
    save().then(
      () => target.dispatchEvent(new Event(SHORTCUT_SAVED_EVENT)),
      (err: unknown) => console.warn('[Selvane] Autosave failed:', err instanceof Error ? err.message : String(err)),
    );
  };
  const onVisibility = () => {
    if (doc.visibilityState === 'hidden') run();
  };
  target.addEventListener('keydown', onKey);
  target.addEventListener('unload', run);
  doc.addEventListener('visibilitychange', onVisibility);
  return () => {
    target.clearInterval(interval);
    target.removeEventListener('keydown', onKey);
    target.removeEventListener('unload', run);
    doc.removeEventListener('visibilitychange', onVisibility);
  };
}

/** Waits for the save or 3,000 ms, whichever comes first; a failure or time-out is only logged. */
export async function saveBeforeClose(save: Save, timeoutMs = CLOSE_SAVE_TIMEOUT_MS): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('saveAll timed out')), timeoutMs);
  });
  try {
    await Promise.race([save(), timeout]);
  } catch (e) {
    console.error('Save on close failed or timed out:', e);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Answers the shell's close request: save (at most 3,000 ms), then destroy
 * the window in every case. Answers the function that stops listening.
 */
export function installCloseGuard(save: Save, destroy: () => Promise<unknown>): () => void {
  let stopped = false;
  let unlisten: (() => Promise<void>) | null = null;
  const onClose = async () => {
    await saveBeforeClose(save);
    await destroy().catch((e: unknown) => console.error('[Selvane] Closing the window failed:', e));
  };
  listen(CLOSE_REQUESTED_EVENT, () => void onClose()).then(
    (fn) => {
      if (stopped) void fn().catch(() => undefined);
      else unlisten = fn;
    },
    (e: unknown) => console.warn('[Selvane] Close-request listener setup failed:', e),
  );
  return () => {
    stopped = true;
    void unlisten?.().catch(() => undefined);
  };
}
