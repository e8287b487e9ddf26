/**
 * The pictures of one .docx: each picture used becomes a part below
 * "word/media/", a relationship of the document and an inline drawing.
 */
import { shownSize, type NotePicture, type NotePictures, type PictureType } from './pictures';
import type { NoteNode } from './content';
import { escapeXml } from './wordml';

const EMU_PER_PIXEL = 9525; // at 96 pixels to the inch
const MAX_WIDTH_PIXELS = 624; // 6.5 inches: the text width between 1-inch margins on Letter paper
const FIRST_ID = 3; // rId1 and rId2 are the styles and the numbering
const REL_IMAGE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/image';
export const PICTURE_CONTENT_TYPES: Record<PictureType, string> = { png: 'image/png', jpeg: 'image/jpeg', gif: 'image/gif' };

export class WordPictures {
  private readonly used: { id: number; picture: NotePicture }[] = [];
  constructor(private readonly pictures: NotePictures) {}

  /** The paragraph showing the node's picture, or null when it was left out. */
  paragraph(node: NoteNode): string | null {
    const picture = this.pictures.get(node);
    if (!picture) return null;
    const id = FIRST_ID + this.used.length;
    this.used.push({ id, picture });
    const { width, height } = shownSize(node, picture, MAX_WIDTH_PIXELS);
    const cx = width * EMU_PER_PIXEL;
    const cy = height * EMU_PER_PIXEL;
    const alt = escapeXml(typeof node.attrs?.alt === 'string' ? node.attrs.alt : '');
    return (
      `<w:p><w:pPr><w:spacing w:after="60"/></w:pPr><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">` +
      `<wp:extent cx="${cx}" cy="${cy}"/><wp:docPr id="${id}" name="Picture ${id}" descr="${alt}"/>` +
      '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">' +
      '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">' +
      '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">' +
      `<pic:nvPicPr><pic:cNvPr id="${id}" name="Picture ${id}"/><pic:cNvPicPr/></pic:nvPicPr>` +
      `<pic:blipFill><a:blip r:embed="rId${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
      `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>` +
      '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>'
    );
  }

  private static fileName(id: number, type: PictureType) {
    return `image${id}.${type === 'jpeg' ? 'jpeg' : type}`;
  }

  /** The document's relationships to its pictures. */
  relationshipsXml(): string {
    return this.used.map(({ id, picture }) => `<Relationship Id="rId${id}" Type="${REL_IMAGE}" Target="media/${WordPictures.fileName(id, picture.type)}"/>`).join('');
  }

  /** The content-type defaults of the picture kinds used. */
  contentTypesXml(): string {
    const kinds = [...new Set(this.used.map((u) => u.picture.type))];
    return kinds.map((t) => `<Default Extension="${t}" ContentType="${PICTURE_CONTENT_TYPES[t]}"/>`).join('');
  }

  /** The package parts of the pictures used. */
  entries(): { name: string; data: Uint8Array }[] {
    return this.used.map(({ id, picture }) => ({ name: `word/media/${WordPictures.fileName(id, picture.type)}`, data: picture.bytes }));
  }
}
