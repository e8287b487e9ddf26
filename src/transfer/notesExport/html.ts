/** The HTML of a note document, for the printable page. */
import { children, hasMark, type NoteNode } from './content';
import { bytesToBase64 } from '../../lib/fileTransfer';
import { shownSize, type NotePictures } from './pictures';
import { PICTURE_CONTENT_TYPES } from './wordPictures';

/** The widest a picture is printed, in CSS pixels (the text width of a page). */
const MAX_PICTURE_WIDTH = 624;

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

function pictureHtml(node: NoteNode, pictures?: NotePictures): string {
  const picture = pictures?.get(node);
  if (!picture) return '';
  const { width, height } = shownSize(node, picture, MAX_PICTURE_WIDTH);
  const alt = escapeHtml(typeof node.attrs?.alt === 'string' ? node.attrs.alt : '');
  return `<p><img src="data:${PICTURE_CONTENT_TYPES[picture.type]};base64,${bytesToBase64(picture.bytes)}" alt="${alt}" width="${width}" height="${height}"></p>`;
}

function nodeHtml(node: NoteNode, pictures?: NotePictures): string {
  const inner = () => children(node).map((child) => nodeHtml(child, pictures)).join('');
  switch (node.type) {
    case 'localImage':
      return pictureHtml(node, pictures);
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

/** An HTML fragment of the document (paragraphs, headings, lists, rules, breaks, the pictures given; bold, italic, strike). */
export function noteDocToHtml(doc: NoteNode, pictures?: NotePictures): string {
  return children(doc).map((child) => nodeHtml(child, pictures)).join('');
}
