/** WordprocessingML body paragraphs of a note document. */
import { children, hasMark, type NoteNode } from './content';
import type { WordPictures } from './wordPictures';

// Characters XML 1.0 does not allow at all; pasted text carries some of them (vertical tab, form feed).
// eslint-disable-next-line no-control-regex
const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;

export function escapeXml(text: string): string {
  return text.replace(XML_FORBIDDEN, '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/**
 * The numbering instances of one document. 1 (bullets) and 2 (numbers) are
 * fixed; 2 serves the first numbered list starting at 1 and every further
 * numbered list gets its own instance so Word starts it anew.
 */
export class WordNumbering {
  static readonly BULLETS = 1;
  static readonly NUMBERS = 2;
  private defaultUsed = false;
  private readonly extra: { numId: number; start: number }[] = [];

  numbered(start: number): number {
    if (!this.defaultUsed && start === 1) {
      this.defaultUsed = true;
      return WordNumbering.NUMBERS;
    }
    const numId = WordNumbering.NUMBERS + 1 + this.extra.length;
    this.extra.push({ numId, start });
    return numId;
  }

  /** The `w:num` elements of the further instances. */
  instancesXml(): string {
    return this.extra
      .map(
        ({ numId, start }) =>
          `<w:num w:numId="${numId}"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="${start}"/></w:lvlOverride></w:num>`,
      )
      .join('');
  }
}

export interface RunStyle {
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
  color?: string;
  /** Half-points. */
  size?: number;
}

/** A run of text; its properties in schema order. */
export function wordRun(text: string, style: RunStyle = {}): string {
  let props = '';
  if (style.bold) props += '<w:b/><w:bCs/>';
  if (style.italic) props += '<w:i/><w:iCs/>';
  if (style.strike) props += '<w:strike/>';
  if (style.color) props += `<w:color w:val="${style.color}"/>`;
  if (style.size) props += `<w:sz w:val="${style.size}"/><w:szCs w:val="${style.size}"/>`;
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r>`;
}

export interface ParagraphStyle {
  numId?: number;
  /** A single bottom border: size in eighths of a point and colour. */
  border?: { size: number; color: string };
  before?: number;
  after?: number;
}

/** A paragraph; its properties in schema order (numbering, border, spacing). */
export function wordParagraph(runs: string, style: ParagraphStyle = {}): string {
  let props = '';
  if (style.numId !== undefined) props += `<w:numPr><w:ilvl w:val="0"/><w:numId w:val="${style.numId}"/></w:numPr>`;
  if (style.border) props += `<w:pBdr><w:bottom w:val="single" w:sz="${style.border.size}" w:space="1" w:color="${style.border.color}"/></w:pBdr>`;
  if (style.before !== undefined || style.after !== undefined) {
    const before = style.before !== undefined ? ` w:before="${style.before}"` : '';
    const after = style.after !== undefined ? ` w:after="${style.after}"` : '';
    props += `<w:spacing${before}${after}/>`;
  }
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${runs || '<w:r/>'}</w:p>`;
}

const BREAK_RUN = '<w:r><w:br/></w:r>';

function textRun(node: NoteNode): string {
  return wordRun(node.text ?? '', { bold: hasMark(node, 'bold'), italic: hasMark(node, 'italic'), strike: hasMark(node, 'strike') });
}

/** The runs of inline content; any other node gives its children's runs. */
function runsOf(node: NoteNode): string {
  return children(node)
    .map((child) => (child.type === 'text' ? textRun(child) : child.type === 'hardBreak' ? BREAK_RUN : runsOf(child)))
    .join('');
}

const HEADING_SIZES: Record<number, number> = { 1: 36, 2: 28 };

/** What a node gives: whole paragraphs, or runs that still need one around them. */
type Piece = { paragraph: string } | { run: string };

function listPieces(list: NoteNode, numbering: WordNumbering, pictures?: WordPictures): Piece[] {
  const numId =
    list.type === 'orderedList'
      ? numbering.numbered(Number.isInteger(Number(list.attrs?.start)) ? Number(list.attrs?.start) : 1)
      : WordNumbering.BULLETS;
  const pieces: Piece[] = [];
  for (const item of children(list)) {
    for (const child of children(item)) {
      if (child.type === 'paragraph') pieces.push({ paragraph: wordParagraph(runsOf(child), { numId }) });
      else pieces.push(...blockPieces(child, numbering, pictures));
    }
  }
  return pieces;
}

function blockPieces(node: NoteNode, numbering: WordNumbering, pictures?: WordPictures): Piece[] {
  switch (node.type) {
    case 'localImage': {
      const paragraph = pictures?.paragraph(node);
      return paragraph ? [{ paragraph }] : [];
    }
    case 'text':
      return [{ run: textRun(node) }];
    case 'hardBreak':
      return [{ run: BREAK_RUN }];
    case 'paragraph':
      return [{ paragraph: wordParagraph(runsOf(node), { after: 60 }) }];
    case 'heading': {
      const text = children(node)
        .filter((c) => c.type === 'text')
        .map((c) => c.text ?? '')
        .join('');
      const size = HEADING_SIZES[Number(node.attrs?.level)] ?? 24;
      return [{ paragraph: wordParagraph(wordRun(text, { bold: true, size }), { after: 80 }) }];
    }
    case 'bulletList':
    case 'orderedList':
      return listPieces(node, numbering, pictures);
    case 'horizontalRule':
      return [{ paragraph: wordParagraph('', { border: { size: 6, color: 'CCCCCC' } }) }];
    default:
      return children(node).flatMap((child) => blockPieces(child, numbering, pictures));
  }
}

/**
 * The body paragraphs of a document. Runs that end up outside any paragraph
 * (the text of a code block, say) are gathered into one, which `w:body` needs.
 */
export function noteDocToWordml(doc: NoteNode, numbering: WordNumbering = new WordNumbering(), pictures?: WordPictures): string {
  let xml = '';
  let loose = '';
  for (const piece of children(doc).flatMap((child) => blockPieces(child, numbering, pictures))) {
    if ('run' in piece) {
      loose += piece.run;
      continue;
    }
    if (loose) xml += wordParagraph(loose, { after: 60 });
    loose = '';
    xml += piece.paragraph;
  }
  if (loose) xml += wordParagraph(loose, { after: 60 });
  return xml;
}
