/** The `localImage` node: a picture of a note, kept by its local copy and its media row. */
import { Node, mergeAttributes } from '@tiptap/core';
import { ReactNodeViewRenderer } from '@tiptap/react';
import { LocalImageView } from './LocalImageView';

export interface LocalImageAttrs {
  src: string | null;
  alt: string;
  width: number | null;
  mediaId: number | null;
}

const numberOrNull = (value: string | null) => {
  const n = value === null ? NaN : Number(value);
  return Number.isFinite(n) && n > 0 ? Math.round(n) : null;
};

export const LocalImage = Node.create({
  name: 'localImage',
  group: 'block',
  atom: true,
  draggable: true,
  addAttributes() {
    return {
      src: { default: null },
      alt: { default: '' },
      width: { default: null, parseHTML: (el) => numberOrNull(el.getAttribute('width')) },
      mediaId: {
        default: null,
        parseHTML: (el) => numberOrNull(el.getAttribute('data-media-id')),
        renderHTML: (attrs: { mediaId?: number | null }) => (attrs.mediaId ? { 'data-media-id': String(attrs.mediaId) } : {}),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'img[src]' }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['img', mergeAttributes(HTMLAttributes)];
  },
  addNodeView() {
    return ReactNodeViewRenderer(LocalImageView);
  },
});
