/** The root's once-per-page work: start the store, apply the theme, and install the save triggers. */
import { useEffect, useRef } from 'react';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { readStorage, useStore } from '../../store';
import { installCloseGuard, installSaveTriggers } from './saveTriggers';

export function applyStoredTheme(root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', readStorage('brisdel_theme') ?? 'light');
}

/** `initApp` and the theme, once, also when a development re-mount runs effects twice. */
export function useStartup(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    applyStoredTheme();
    useStore.getState().initApp().catch((e: unknown) => console.error('[Selvane] Start-up failed:', e));
  }, []);
}

export function useSaveTriggers(): void {
  useEffect(() => {
    const save = () => useStore.getState().saveAll();
    const removeTriggers = installSaveTriggers(save);
    const removeGuard = hasNativeBridge()
      ? installCloseGuard(save, () => invoke('plugin:window|destroy', { label: 'main' }))
      : () => undefined;
    return () => {
      removeTriggers();
      removeGuard();
    };
  }, []);
}
