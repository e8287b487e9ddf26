import { useEffect, useState } from 'react';
import { isDesktopShell } from '../db';
import { useStore } from '../store';
import { DatabaseError } from './DatabaseError';

type NativeStatus = { state: 'browser' } | { state: 'waiting' } | { state: 'answered'; text: string };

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

// One start per page, also when a development re-mount runs the effect twice.
let starting: Promise<void> | null = null;

// Starts the store (session, vault, library) once; answers whether start-up has ended.
function useStartedApp(): boolean {
  const [started, setStarted] = useState(false);
  useEffect(() => {
    let live = true;
    starting ??= useStore.getState().initApp();
    void starting.then(() => live && setStarted(true));
    return () => {
      live = false;
    };
  }, []);
  return started;
}

export function App() {
  const status = useNativeVersion();
  const started = useStartedApp();
  const dbError = useStore((s) => s.dbError);
  // The start-up benchmark reads this mark (bench/startup.bench.ts).
  useEffect(() => {
    performance.mark('selvane:first-render');
  }, []);
  if (dbError !== null) return <DatabaseError message={dbError} />;
  const vault = !isDesktopShell() ? 'browser' : started ? 'open' : 'opening';
  return (
    <main data-vault={vault}>
      <h1>Selvane</h1>
      {status.state !== 'browser' && (
        <p data-testid="native-status">{status.state === 'waiting' ? 'Asking the native shell…' : status.text}</p>
      )}
    </main>
  );
}
