/** The editor's node and mark set; the stored note document uses exactly these types. */
import type { JSONContent } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import Highlight from '@tiptap/extension-highlight';
import TextAlign from '@tiptap/extension-text-align';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { LocalImage } from '../images/localImage';

export const EMPTY_NOTE_DOCUMENT: JSONContent = { type: 'doc', content: [{ type: 'paragraph' }] };

export const NOTE_EXTENSIONS = [
  StarterKit.configure({
    undoRedo: { depth: 100, newGroupDelay: 500 },
    link: {
      openOnClick: true,
      autolink: true,
      linkOnPaste: true,
      // Only web, mail and the like: a "javascript:" address never becomes a link, typed, pasted or synced.
      isAllowedUri: (url, ctx) => ctx.defaultValidate(url),
    },
  }),
  TextStyle,
  Color,
  Highlight.configure({ multicolor: true }),
  TextAlign.configure({ types: ['heading', 'paragraph'] }),
  TaskList,
  TaskItem.configure({ nested: true }),
  Table.configure({ resizable: true }),
  TableRow,
  TableHeader,
  TableCell,
  LocalImage,
];

/** The document of a page's stored content: JSON text (or an object) with a `type`, else the empty document. */
export function parseNoteDocument(content: unknown): JSONContent {
  let value: unknown = content;
  if (typeof content === 'string') {
    try {
      value = JSON.parse(content);
    } catch {
      return EMPTY_NOTE_DOCUMENT;
    }
  }
  if (value && typeof value === 'object' && typeof (value as { type?: unknown }).type === 'string') return value as JSONContent;
  return EMPTY_NOTE_DOCUMENT;
}
