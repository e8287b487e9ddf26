import { useEffect, useState } from 'react';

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

export function App() {
  const status = useNativeVersion();
  // The start-up benchmark reads this mark (bench/startup.bench.ts).
  useEffect(() => {
    performance.mark('selvane:first-render');
  }, []);
  return (
    <main>
      <h1>Selvane</h1>
      {status.state !== 'browser' && (
        <p data-testid="native-status">{status.state === 'waiting' ? 'Asking the native shell…' : status.text}</p>
      )}
    </main>
  );
}
