/**
 * The Word viewer alone in the test build's host page, over the default
 * vault. Parameters: `file` (a path or address), `name` (the file name) and
 * `annotate` ("1" files the document as a media row first, so the viewer
 * gets a media id and its annotation tools) and `marks` (that many short
 * highlights stored on the start of the text first, for the benchmarks).
 */
import { useEffect, useState } from 'react';
import * as db from '../../db';
import type { HostProps } from '../../testing/host/main';
import { WordDocumentViewer } from './WordDocumentViewer';

type Ready = { mediaId: number | null } | { error: string };

export default function WordDocumentViewerHost({ params }: HostProps) {
  const file = params.get('file') ?? '';
  const name = params.get('name') ?? '';
  const annotate = params.get('annotate') === '1';
  const marks = Number(params.get('marks') ?? 0) || 0;
  const [ready, setReady] = useState<Ready | null>(null);
  useEffect(() => {
    let current = true;
    (async () => {
      await db.initDB();
      const mediaId = annotate ? await db.addMedia({ procedureId: null, filePath: file, fileName: name, context: 'guides' }) : null;
      for (let i = 0; mediaId !== null && i < marks; i++) {
        await db.addAnnotation({ mediaId, type: 'highlight', page: null, anchor: { start: i * 7, end: i * 7 + 4 }, color: '#fde047', text: '' });
      }
      if (current) setReady({ mediaId: mediaId ?? null });
    })().catch((e: unknown) => current && setReady({ error: String(e) }));
    return () => {
      current = false;
    };
  }, [annotate, file, marks, name]);
  if (!ready) return <p>Opening the vault…</p>;
  if ('error' in ready) return <p role="alert">{ready.error}</p>;
  return (
    <div style={{ position: 'fixed', inset: 0, display: 'flex' }} data-media-id={ready.mediaId ?? ''}>
      <WordDocumentViewer filePath={file} mediaId={ready.mediaId} fileName={name} />
    </div>
  );
}
