/**
 * The Videos tab on its own for the browser benchmark: a procedure with
 * `links` video links (default 300) and `videos` uploaded rows (default 100)
 * in the page's in-memory vault. Shows the tab once the rows are in, in a
 * scrolling body like the procedure page's.
 */
import { useEffect, useState } from 'react';
import { addMedia } from '../../db';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { VideosTab } from './VideosTab';

const PROC = 'bench_videos';

export default function VideosTabHost({ params }: HostProps) {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    const links = Number(params.get('links') ?? 300);
    const videos = Number(params.get('videos') ?? 100);
    void (async () => {
      for (let i = 0; i < videos; i++) {
        await addMedia({ procedureId: PROC, surgeonId: null, filePath: `blob:bench/${i}`, fileName: `Knee video ${i}.mp4`, context: 'video' });
      }
      useStore.setState({
        selectedProcId: PROC,
        activeSurgeonId: null,
        sharedContent: {
          procedure_id: PROC,
          video_links: Array.from({ length: links }, (_, i) => ({ id: i + 1, url: `https://www.youtube.com/watch?v=id${i}`, title: `Approach talk ${i}` })),
        } as never,
      });
      setReady(true);
    })();
  }, [params]);
  return ready ? (
    <div data-bench-ready="" style={{ height: '100vh', overflow: 'auto', padding: 24, boxSizing: 'border-box' }}>
      <VideosTab />
    </div>
  ) : (
    <div>Preparing…</div>
  );
}
