/**
 * The import dialog's state, kept outside its component: a visible procedure
 * load shows the loading screen in place of the app frame (adding a surgeon
 * from the dialog starts one), and the dialog must come back as the user
 * left it. The state lives from opening the dialog to closing it.
 */
import { useCallback, useSyncExternalStore, type SetStateAction } from 'react';

const values = new Map<string, unknown>();
const listeners = new Set<() => void>();
let open = false;

const emit = () => listeners.forEach((l) => l());
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

/** A `useState` whose value outlives the component until the dialog closes. */
export function useSessionState<T>(key: string, initial: T): [T, (next: SetStateAction<T>) => void] {
  if (!values.has(key)) values.set(key, initial);
  const value = useSyncExternalStore(subscribe, () => values.get(key)) as T;
  const set = useCallback(
    (next: SetStateAction<T>) => {
      const prev = values.get(key) as T;
      values.set(key, typeof next === 'function' ? (next as (p: T) => T)(prev) : next);
      emit();
    },
    [key],
  );
  return [value, set];
}

export function openImportDialog(): void {
  values.clear();
  open = true;
  emit();
}

export function closeImportDialog(): void {
  open = false;
  values.clear();
  emit();
}

export function useImportDialogOpen(): boolean {
  return useSyncExternalStore(subscribe, () => open);
}
