/** The HTML of a note document, for the printable page. */
import { children, hasMark, type NoteNode } from './content';

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function textHtml(node: NoteNode): string {
  let html = escapeHtml(node.text ?? '');
  if (hasMark(node, 'bold')) html = `<strong>${html}</strong>`;
  if (hasMark(node, 'italic')) html = `<em>${html}</em>`;
  if (hasMark(node, 'strike')) html = `<s>${html}</s>`;
  return html;
}

function headingLevel(node: NoteNode): number {
  const level = Number(node.attrs?.level);
  return Number.isInteger(level) && level >= 1 && level <= 6 ? level : 1;
}

function nodeHtml(node: NoteNode): string {
  const inner = () => children(node).map(nodeHtml).join('');
  switch (node.type) {
    case 'text':
      return textHtml(node);
    case 'paragraph': {
      const body = inner();
      return `<p>${body || '&nbsp;'}</p>`;
    }
    case 'heading': {
      const level = headingLevel(node);
      return `<h${level}>${inner()}</h${level}>`;
    }
    case 'bulletList':
      return `<ul>${inner()}</ul>`;
    case 'orderedList':
      return `<ol>${inner()}</ol>`;
    case 'listItem':
      return `<li>${inner()}</li>`;
    case 'horizontalRule':
      return '<hr>';
    case 'hardBreak':
      return '<br>';
    default:
      return inner();
  }
}

/** An HTML fragment of the document (paragraphs, headings, lists, rules, breaks; bold, italic, strike). */
export function noteDocToHtml(doc: NoteNode): string {
  return children(doc).map(nodeHtml).join('');
}
