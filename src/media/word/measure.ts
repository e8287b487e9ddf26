/**
 * Measuring the blocks in the hidden container (648 px wide, under the
 * content stylesheet): each block in its own element, measured once every
 * picture in it has decoded or failed — a picture measured before it decodes
 * counts as nothing and its page overflows.
 */
import { paginate, type WordPageChunk } from './pages';

export const BLOCK_CLASS = 'word-block';

export interface MeasuredBlocks {
  heights: number[];
  /** The text of each block, in order: their concatenation is the document's full text. */
  texts: string[];
}

/** Resolves once every picture under the root has loaded or failed. */
export function picturesSettled(root: ParentNode): Promise<void> {
  const pending = Array.from(root.querySelectorAll('img')).filter((img) => !img.complete);
  return Promise.all(
    pending.map(
      (img) =>
        new Promise<void>((resolve) => {
          img.addEventListener('load', () => resolve(), { once: true });
          img.addEventListener('error', () => resolve(), { once: true });
        }),
    ),
  ).then(() => undefined);
}

/** An element holding one block's HTML. */
export function blockElement(doc: Document, html: string, index: number): HTMLDivElement {
  const el = doc.createElement('div');
  el.className = BLOCK_CLASS;
  el.dataset.block = String(index);
  el.innerHTML = html;
  return el;
}

/**
 * Heights and texts of the blocks as the container lays them out. Each run
 * measures in a holder of its own, removed after, so an overlapping run
 * never empties another's.
 */
export async function measureBlocks(container: HTMLElement, blocks: readonly string[]): Promise<MeasuredBlocks> {
  const doc = container.ownerDocument;
  const holder = doc.createElement('div');
  const els = blocks.map((html, i) => blockElement(doc, html, i));
  holder.append(...els);
  container.appendChild(holder);
  try {
    await picturesSettled(holder);
    return {
      heights: els.map((el) => el.getBoundingClientRect().height),
      texts: els.map((el) => el.textContent ?? ''),
    };
  } finally {
    holder.remove();
  }
}

export interface WordLayout {
  pages: WordPageChunk[];
  fullText: string;
}

export async function layoutBlocks(container: HTMLElement, blocks: readonly string[]): Promise<WordLayout> {
  const { heights, texts } = await measureBlocks(container, blocks);
  return { pages: paginate(heights, texts.map((t) => t.length)), fullText: texts.join('') };
}
