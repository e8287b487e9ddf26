/**
 * The gallery on its own, on the test build's host page: starts the store,
 * signs in when asked (email, password), opens a procedure made for the test
 * (proc, default "Gallery test") and shows one gallery (context, label,
 * accept) with the upload notice beneath it.
 */
import { useEffect, useState } from 'react';
import type { HostProps } from '../../testing/host/main';
import { useStore } from '../../store';
import { MediaGallery } from './MediaGallery';
import type { GalleryAccept } from './items';

/** After a sign-in, the first pull may replace the local library: wait until it has finished (or failed). */
function firstSyncDone(): Promise<void> {
  return new Promise((resolve) => {
    const done = (status: string) => status === 'synced' || status === 'error';
    if (done(useStore.getState().syncStatus)) return resolve();
    const stop = useStore.subscribe((s) => {
      if (done(s.syncStatus)) {
        stop();
        clearTimeout(timer);
        resolve();
      }
    });
    const timer = setTimeout(() => {
      stop();
      resolve();
    }, 30000);
  });
}

export async function openProcedure(name: string): Promise<void> {
  const s = useStore.getState();
  let proc = s.procedures.find((p) => p.name === name);
  if (!proc) {
    const sub = s.subspecialties[0]?.id ?? (await s.addSubspecialty('Trauma'));
    await useStore.getState().addProcedure({ name, subspecialtyId: sub });
    proc = useStore.getState().procedures.find((p) => p.name === name);
  }
  if (!proc) throw new Error(`The procedure "${name}" could not be made.`);
  await useStore.getState().setSelectedProc(proc.id);
}

export default function MediaGalleryHost({ params }: HostProps) {
  const [ready, setReady] = useState<string | null>(null);
  const notice = useStore((s) => s.uploadNotice);

  useEffect(() => {
    (window as { selvaneStore?: typeof useStore }).selvaneStore = useStore;
    void (async () => {
      try {
        await useStore.getState().initApp();
        const email = params.get('email');
        if (email) {
          await useStore.getState().login(email, params.get('password') ?? '', false);
          await firstSyncDone();
        }
        await openProcedure(params.get('proc') ?? 'Gallery test');
        setReady('ok');
      } catch (e) {
        setReady(e instanceof Error ? e.message : String(e));
      }
    })();
  }, [params]);

  if (ready === null) return <p>Starting…</p>;
  if (ready !== 'ok') return <p role="alert">{ready}</p>;
  return (
    <main style={{ padding: 20, display: 'flex', flexDirection: 'column', gap: 12 }} data-host-ready="">
      <MediaGallery
        context={params.get('context') ?? 'xray_preop'}
        label={params.get('label') ?? 'Preoperative X-Rays'}
        accept={(params.get('accept') as GalleryAccept | null) ?? 'image'}
      />
      {notice && <p role="note" aria-label="Upload notice">{notice.message}</p>}
    </main>
  );
}
