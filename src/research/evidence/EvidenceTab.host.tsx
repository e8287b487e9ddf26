/**
 * The procedure page's Evidence tab on its own, on the test build's host
 * page: starts the store without signing in and opens a procedure made for
 * the test (proc, default "Evidence signed out"), so an upload runs as it
 * does for a user with no account.
 */
import { useEffect, useState } from 'react';
import { openProcedure } from '../../media/gallery/MediaGallery.host';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { EvidenceTab } from './EvidenceTab';

export default function EvidenceTabHost({ params }: HostProps) {
  const [ready, setReady] = useState<string | null>(null);
  useEffect(() => {
    void (async () => {
      try {
        await useStore.getState().initApp();
        await openProcedure(params.get('proc') ?? 'Evidence signed out');
        setReady('ok');
      } catch (e) {
        setReady(e instanceof Error ? e.message : String(e));
      }
    })();
  }, [params]);

  if (ready === null) return <p>Starting…</p>;
  if (ready !== 'ok') return <p role="alert">{ready}</p>;
  return (
    <main style={{ padding: 20 }} data-host-ready="" data-signed-in={useStore.getState().authUser?.id ? 'yes' : 'no'}>
      <EvidenceTab />
    </main>
  );
}
