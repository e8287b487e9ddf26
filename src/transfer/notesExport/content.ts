/** The stored note document as the exporters read it. */
export interface NoteNode {
  type?: string;
  attrs?: Record<string, unknown>;
  content?: NoteNode[];
  marks?: { type: string; attrs?: Record<string, unknown> }[];
  text?: string;
}

const EMPTY: NoteNode = { type: 'doc', content: [] };

/** A page's `content`: JSON text parsed, an object used as it is; anything else is an empty document. */
export function parseNoteContent(content: unknown): NoteNode {
  if (content && typeof content === 'object') return content as NoteNode;
  if (typeof content !== 'string') return EMPTY;
  try {
    const value: unknown = JSON.parse(content);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as NoteNode) : EMPTY;
  } catch {
    return EMPTY;
  }
}

export const children = (node: NoteNode): NoteNode[] => (Array.isArray(node.content) ? node.content : []);
export const hasMark = (node: NoteNode, type: string): boolean => Array.isArray(node.marks) && node.marks.some((m) => m?.type === type);

/** The page title as exports show it. */
export const pageTitle = (title: string | null | undefined): string => (title && title.trim() ? title : 'Untitled');

/** The default file name of a page: every run of characters other than ASCII letters and digits becomes "_". */
export function noteFileName(title: string | null | undefined, extension: string): string {
  return `${pageTitle(title).replace(/[^A-Za-z0-9]+/g, '_')}.${extension}`;
}
