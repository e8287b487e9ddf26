/**
 * Loading a Word document and laying it out: the sanitised HTML of the
 * source (again whenever the path, name or media id changes; a superseded
 * run drops its result), its blocks, and the pages measured in the hidden
 * container once its pictures have settled.
 */
import { useEffect, useMemo, useState, type RefObject } from 'react';
import type { MediaKey } from '../../db';
import { NO_COPY_MESSAGE } from '../documentSource';
import { loadWordHtml } from './convert';
import { splitIntoBlocks } from './dom';
import { layoutBlocks, type WordLayout } from './measure';

export type WordLoadState = { status: 'loading' } | { status: 'error'; message: string } | { status: 'ready'; html: string };

const hasId = (id: MediaKey | null | undefined) => id !== null && id !== undefined && id !== '';
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e)) || 'The document could not be read.';

export function useWordHtml(filePath: string, mediaId: MediaKey | null | undefined, fileName: string | undefined): WordLoadState {
  const key = JSON.stringify([filePath, mediaId ?? null, fileName ?? null]);
  const [result, setResult] = useState<{ key: string; state: WordLoadState } | null>(null);
  const hasSource = !!filePath || hasId(mediaId);
  useEffect(() => {
    if (!hasSource) return;
    let current = true;
    loadWordHtml({ filePath, mediaId, fileName }).then(
      (html) => current && setResult({ key, state: { status: 'ready', html } }),
      (e: unknown) => current && setResult({ key, state: { status: 'error', message: messageOf(e) } }),
    );
    return () => {
      current = false;
    };
  }, [key, hasSource, filePath, mediaId, fileName]);
  if (!hasSource) return { status: 'error', message: NO_COPY_MESSAGE };
  return result?.key === key ? result.state : { status: 'loading' };
}

export interface WordLayoutState {
  blocks: string[];
  layout: WordLayout | null;
}

/** The blocks of the HTML and, once measured, their pages and the full text. */
export function useWordLayout(html: string | null, measurer: RefObject<HTMLDivElement | null>): WordLayoutState {
  const blocks = useMemo(() => (html === null ? [] : splitIntoBlocks(html)), [html]);
  const [measured, setMeasured] = useState<{ blocks: string[]; layout: WordLayout } | null>(null);
  useEffect(() => {
    const container = measurer.current;
    if (html === null || !container) return;
    let current = true;
    const started = performance.now();
    layoutBlocks(container, blocks).then(
      (layout) => {
        if (!current) return;
        performance.measure('selvane:word-pagination', { start: started, end: performance.now() });
        setMeasured({ blocks, layout });
      },
      (e: unknown) => console.error('[Selvane]', 'Word pagination failed', e),
    );
    return () => {
      current = false;
    };
  }, [blocks, html, measurer]);
  return { blocks, layout: measured && measured.blocks === blocks ? measured.layout : null };
}
