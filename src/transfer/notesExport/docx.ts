/** The .docx package: six XML parts, and the pictures below word/media/, in a stored (uncompressed) ZIP archive. */
import { WordNumbering } from './wordml';
import type { WordPictures } from './wordPictures';

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const REL_TYPES = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const DOCUMENT_NAMESPACES: [string, string][] = [
  ['wpc', 'http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas'],
  ['mo', 'http://schemas.microsoft.com/office/mac/office/2008/main'],
  ['mc', 'http://schemas.openxmlformats.org/markup-compatibility/2006'],
  ['mv', 'urn:schemas-microsoft-com:mac:vml'],
  ['o', 'urn:schemas-microsoft-com:office:office'],
  ['r', REL_TYPES],
  ['m', 'http://schemas.openxmlformats.org/officeDocument/2006/math'],
  ['v', 'urn:schemas-microsoft-com:vml'],
  ['wp14', 'http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing'],
  ['wp', 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing'],
  ['w10', 'urn:schemas-microsoft-com:office:word'],
  ['w', W],
  ['w14', 'http://schemas.microsoft.com/office/word/2010/wordml'],
  ['wpg', 'http://schemas.microsoft.com/office/word/2010/wordprocessingGroup'],
  ['wpi', 'http://schemas.microsoft.com/office/word/2010/wordprocessingInk'],
  ['wne', 'http://schemas.microsoft.com/office/word/2006/wordml'],
  ['wps', 'http://schemas.microsoft.com/office/word/2010/wordprocessingShape'],
];

const contentTypes = (pictureTypes: string) =>
  `${DECLARATION}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  pictureTypes +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
  '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
  '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>' +
  '</Types>';

const PACKAGE_RELS =
  `${DECLARATION}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
  `<Relationship Id="rId1" Type="${REL_TYPES}/officeDocument" Target="word/document.xml"/>` +
  '</Relationships>';

const documentRels = (pictureRels: string) =>
  `${DECLARATION}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
  `<Relationship Id="rId1" Type="${REL_TYPES}/styles" Target="styles.xml"/>` +
  `<Relationship Id="rId2" Type="${REL_TYPES}/numbering" Target="numbering.xml"/>` +
  pictureRels +
  '</Relationships>';

const STYLES =
  `${DECLARATION}<w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr>` +
  '<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="24"/>' +
  '</w:rPr></w:rPrDefault></w:docDefaults></w:styles>';

const level = (format: string, text: string) =>
  `<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="${format}"/><w:lvlText w:val="${text}"/><w:lvlJc w:val="left"/>` +
  '<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>';

function numberingXml(numbering: WordNumbering): string {
  return (
    `${DECLARATION}<w:numbering xmlns:w="${W}">` +
    `<w:abstractNum w:abstractNumId="0">${level('bullet', '•')}</w:abstractNum>` +
    `<w:abstractNum w:abstractNumId="1">${level('decimal', '%1.')}</w:abstractNum>` +
    `<w:num w:numId="${WordNumbering.BULLETS}"><w:abstractNumId w:val="0"/></w:num>` +
    `<w:num w:numId="${WordNumbering.NUMBERS}"><w:abstractNumId w:val="1"/></w:num>` +
    numbering.instancesXml() +
    '</w:numbering>'
  );
}

function documentXml(body: string): string {
  const xmlns = DOCUMENT_NAMESPACES.map(([prefix, uri]) => ` xmlns:${prefix}="${uri}"`).join('');
  return (
    `${DECLARATION}<w:document${xmlns} mc:Ignorable="mv mo w14 wp14"><w:body>${body}` +
    '<w:sectPr><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>' +
    '</w:body></w:document>'
  );
}

// ---- ZIP (stored entries)

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** CRC-32 as ZIP uses it (reflected polynomial EDB88320, all-ones start and final complement). */
export function crc32(data: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < data.length; i++) crc = CRC_TABLE[(crc ^ data[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

export interface ZipEntry {
  name: string;
  data: Uint8Array;
}

/** A ZIP archive whose entries are stored without compression, with zero times. */
export function storedZip(entries: ZipEntry[]): Uint8Array {
  const encoder = new TextEncoder();
  const prepared = entries.map((e) => ({ name: encoder.encode(e.name), data: e.data, crc: crc32(e.data) }));
  const localSize = prepared.reduce((n, e) => n + 30 + e.name.length + e.data.length, 0);
  const centralSize = prepared.reduce((n, e) => n + 46 + e.name.length, 0);
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v: number) => {
    view.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v: number) => {
    view.setUint32(at, v, true);
    at += 4;
  };
  const bytes = (b: Uint8Array) => {
    out.set(b, at);
    at += b.length;
  };
  const offsets: number[] = [];
  for (const e of prepared) {
    offsets.push(at);
    u32(0x04034b50);
    u16(20); // version needed
    u16(0); // flags
    u16(0); // stored
    u16(0); // time
    u16(0); // date
    u32(e.crc);
    u32(e.data.length);
    u32(e.data.length);
    u16(e.name.length);
    u16(0); // extra field
    bytes(e.name);
    bytes(e.data);
  }
  const centralStart = at;
  prepared.forEach((e, i) => {
    u32(0x02014b50);
    u16(20); // made by
    u16(20); // needed
    u16(0);
    u16(0);
    u16(0);
    u16(0);
    u32(e.crc);
    u32(e.data.length);
    u32(e.data.length);
    u16(e.name.length);
    u16(0); // extra field
    u16(0); // comment
    u16(0); // disk
    u16(0); // internal attributes
    u32(0); // external attributes
    u32(offsets[i]);
    bytes(e.name);
  });
  const centralLength = at - centralStart;
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(prepared.length);
  u16(prepared.length);
  u32(centralLength);
  u32(centralStart);
  u16(0);
  return out;
}

/** The .docx bytes of body paragraphs (with the numbering instances they use). */
export function buildDocxPackage(body: string, numbering: WordNumbering = new WordNumbering(), pictures?: WordPictures): Uint8Array {
  const encoder = new TextEncoder();
  const parts: [string, string][] = [
    ['[Content_Types].xml', contentTypes(pictures?.contentTypesXml() ?? '')],
    ['_rels/.rels', PACKAGE_RELS],
    ['word/document.xml', documentXml(body)],
    ['word/_rels/document.xml.rels', documentRels(pictures?.relationshipsXml() ?? '')],
    ['word/styles.xml', STYLES],
    ['word/numbering.xml', numberingXml(numbering)],
  ];
  return storedZip([...parts.map(([name, xml]) => ({ name, data: encoder.encode(xml) })), ...(pictures?.entries() ?? [])]);
}
