/**
 * Store actions the procedure screens call whose slices may not be part of
 * every build of the store yet (note sections). They are read from the store
 * at the moment of the call; a missing one rejects with a clear message.
 */
import { useStore } from '../../store';

export interface LaterActions {
  addNoteSection(name: string): Promise<unknown> | unknown;
}

export function laterAction<K extends keyof LaterActions>(name: K): (...args: Parameters<LaterActions[K]>) => Promise<unknown> {
  return (...args) => {
    const fn = (useStore.getState() as unknown as Partial<Record<string, unknown>>)[name];
    if (typeof fn !== 'function') return Promise.reject(new Error(`The store has no action ${name}.`));
    return Promise.resolve((fn as (...a: unknown[]) => unknown)(...args));
  };
}
