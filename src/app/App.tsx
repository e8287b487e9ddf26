import { useEffect, useState } from 'react';
import { initDB, isDesktopShell } from '../db';
import { DatabaseError } from './DatabaseError';

type NativeStatus = { state: 'browser' } | { state: 'waiting' } | { state: 'answered'; text: string };
type VaultStatus = { state: 'browser' } | { state: 'opening' } | { state: 'open' } | { state: 'failed'; message: string };

// Inside the desktop shell, shows the answer of one native call (the app's
// version); in a plain browser there is no bridge and nothing to show.
function useNativeVersion(): NativeStatus {
  const bridge = typeof window !== 'undefined' ? window.ipcBridge : undefined;
  const [status, setStatus] = useState<NativeStatus>(bridge ? { state: 'waiting' } : { state: 'browser' });
  useEffect(() => {
    if (!bridge) return;
    let live = true;
    bridge.invoke<string>('plugin:app|version').then(
      (version) => live && setStatus({ state: 'answered', text: `Native shell ${version}` }),
      (error: unknown) =>
        live && setStatus({ state: 'answered', text: `The native shell answered: ${String(error)}` }),
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return status;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

// One opening per page, also when a development re-mount runs the effect twice.
let opening: Promise<void> | null = null;
function openDefaultVault(): Promise<void> {
  opening ??= initDB();
  return opening;
}

// Inside the desktop shell, opens the default vault on start (migrations and
// repair guards included); in a plain browser the in-memory vault needs nothing.
function useVault(): VaultStatus {
  const inShell = isDesktopShell();
  const [status, setStatus] = useState<VaultStatus>(inShell ? { state: 'opening' } : { state: 'browser' });
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    openDefaultVault().then(
      () => live && setStatus({ state: 'open' }),
      (error: unknown) => {
        console.error('[Selvane] DB init failed:', errorText(error));
        if (live) setStatus({ state: 'failed', message: errorText(error) });
      },
    );
    return () => {
      live = false;
    };
  }, [inShell]);
  return status;
}

export function App() {
  const status = useNativeVersion();
  const vault = useVault();
  // The start-up benchmark reads this mark (bench/startup.bench.ts).
  useEffect(() => {
    performance.mark('selvane:first-render');
  }, []);
  if (vault.state === 'failed') return <DatabaseError message={vault.message} />;
  return (
    <main data-vault={vault.state}>
      <h1>Selvane</h1>
      {status.state !== 'browser' && (
        <p data-testid="native-status">{status.state === 'waiting' ? 'Asking the native shell…' : status.text}</p>
      )}
    </main>
  );
}
