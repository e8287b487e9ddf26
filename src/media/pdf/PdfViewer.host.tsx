/**
 * The PDF viewer on the test host page. Parameters:
 * - `file`: the path or address given as `filePath` ("" for none);
 * - `media`: "row" makes a media row for the file (annotations on), a number
 *   names an existing row, nothing leaves the viewer without a media id;
 * - `storage`: the stored object's path of the made row (a cloud-only copy);
 * - `email`, `password`: sign in to the configured cloud first;
 * - `count`: how many viewers side by side (one by default);
 * - `user`: the vault's account (a fixed test account by default).
 */
import { useEffect, useState } from 'react';
import * as db from '../../db';
import { getCloudClient } from '../../lib/cloud';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { PdfViewer } from './PdfViewer';

interface Setup {
  mediaId: number | null;
}

/** Counts the page's fetches by address, so a test can tell how often pdf.js was loaded. */
function countFetches(): void {
  const w = window as unknown as { __fetched?: string[] };
  if (w.__fetched) return;
  const fetched: string[] = (w.__fetched = []);
  const original = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    fetched.push(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
    return original(input, init);
  };
}

/**
 * Notes the zoom the viewer shows in the first frame it is drawn in, before
 * any resize report, so a test can tell what the user saw first.
 */
function noteFirstDrawnZoom(): void {
  const w = window as unknown as { __pdfFirstZoom?: string | null };
  w.__pdfFirstZoom = null;
  const look = () => {
    const label = document.querySelector('.pdf-viewer[role=region] [aria-label=Zoom]');
    if (label) w.__pdfFirstZoom = label.textContent;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

async function prepare(params: URLSearchParams): Promise<Setup> {
  countFetches();
  noteFirstDrawnZoom();
  let userId = params.get('user') || 'e2e-pdf-viewer';
  const email = params.get('email');
  if (email) {
    const { data, error } = await getCloudClient().auth.signInWithPassword({ email, password: params.get('password') ?? '' });
    if (error || !data.user) throw new Error(`Sign-in failed: ${error?.message ?? 'no account'}`);
    userId = data.user.id;
    useStore.setState({ authUser: { id: userId, email, name: 'Test', role: 'surgeon' }, isAuthenticated: true });
  }
  await db.initDB({ kind: 'personal', userId });
  // The tests read the document's rows as the vault holds them.
  (window as unknown as { __pdfAnnotations?: (id: number) => Promise<unknown> }).__pdfAnnotations = (id) => db.getAnnotationsForMedia(id);
  const media = params.get('media');
  if (media === 'row') {
    const file = params.get('file') ?? '';
    const id = await db.addMedia({ context: 'notes', filePath: file, fileName: file.split(/[\\/]/).pop() || 'paper.pdf', storagePath: params.get('storage') || null });
    return { mediaId: id ?? null };
  }
  return { mediaId: media && /^\d+$/.test(media) ? Number(media) : null };
}

export default function PdfViewerHost({ params }: HostProps) {
  const [setup, setSetup] = useState<Setup | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    prepare(params).then(setSetup, (e: unknown) => setFailure(e instanceof Error ? e.message : String(e)));
  }, [params]);
  if (failure) return <div role="alert">{failure}</div>;
  if (!setup) return <div data-host-loading="">Preparing…</div>;
  const count = Math.max(1, Number(params.get('count')) || 1);
  return (
    <div data-media-id={setup.mediaId ?? ''} style={{ position: 'fixed', inset: 0, display: 'flex', gap: 8, background: '#f8fafc' }}>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} style={{ flex: 1, minWidth: 0, display: 'flex' }}>
          <PdfViewer filePath={params.get('file') ?? ''} mediaId={setup.mediaId} />
        </div>
      ))}
    </div>
  );
}
