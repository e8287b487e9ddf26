/**
 * Store actions the screens of the frame call whose slices live beside the
 * store's core (start-up, account, catalogue selection). Screens call them
 * through `storeAction(name)`, which reads the action from the store at the
 * moment of the call, so a test can replace it with `useStore.setState`.
 */
import { useStore } from '../store';

export interface FrameActions {
  initApp(): Promise<void>;
  saveAll(): Promise<void>;
  login(email: string, password: string, remember?: boolean): Promise<void>;
  loginWithOAuth(provider: string, remember?: boolean): Promise<void>;
  forgotPassword(email: string): Promise<void>;
  saveProfile(profile: { name: string; role: string; subspecialty: string; institution: string }): Promise<void>;
  logout(): Promise<void>;
  refreshFromCloud(): Promise<void>;
  setSelectedProc(procId: string | null): Promise<void> | void;
}

export function storeAction<K extends keyof FrameActions>(name: K): FrameActions[K] {
  return ((...args: unknown[]) => {
    const fn = (useStore.getState() as unknown as Partial<Record<string, unknown>>)[name];
    if (typeof fn !== 'function') return Promise.reject(new Error(`The store has no action ${name}.`));
    return (fn as (...a: unknown[]) => unknown)(...args);
  }) as FrameActions[K];
}
