/** For the test build's host pages of the export dialogs: starts the store and shows the dialog once it is ready. */
import { useEffect, useState, type ReactNode } from 'react';
import { useStore } from '../store';

export function StartedStore({ children }: { children: (closed: () => void) => ReactNode }) {
  const [ready, setReady] = useState<string | null>(null);
  const [open, setOpen] = useState(true);
  useEffect(() => {
    // The window tests seed the library through the store.
    (window as { selvaneStore?: typeof useStore }).selvaneStore = useStore;
    useStore
      .getState()
      .initApp()
      .then(
        () => setReady('ok'),
        (e: unknown) => setReady(e instanceof Error ? e.message : String(e)),
      );
  }, []);
  if (ready === null) return <p>Starting…</p>;
  if (ready !== 'ok') return <p role="alert">{ready}</p>;
  return (
    <main data-host-ready="" style={{ padding: 20 }}>
      {open ? children(() => setOpen(false)) : <p>Closed</p>}
      {!open && (
        <button type="button" className="btn" onClick={() => setOpen(true)}>
          Open again
        </button>
      )}
    </main>
  );
}
