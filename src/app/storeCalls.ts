/**
 * Store actions the frame calls whose slices have not joined the store yet
 * (the catalogue's selection). `storeAction(name)` reads the action from the
 * store at the moment of the call, so it works as soon as the slice is
 * spread into the store, and a test can set it with `useStore.setState`.
 */
import { useStore } from '../store';

export interface FrameActions {
  setSelectedProc(procId: string | null): Promise<void> | void;
}

export function storeAction<K extends keyof FrameActions>(name: K): FrameActions[K] {
  return ((...args: unknown[]) => {
    const fn = (useStore.getState() as unknown as Partial<Record<string, unknown>>)[name];
    if (typeof fn !== 'function') return Promise.reject(new Error(`The store has no action ${name}.`));
    return (fn as (...a: unknown[]) => unknown)(...args);
  }) as FrameActions[K];
}
