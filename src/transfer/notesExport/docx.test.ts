// Exported Word documents read as a word processor reads them: the ZIP
// checked byte by byte and by unzip, every XML part parsed, mammoth reading
// the text and structure back, and LibreOffice (headless) converting each
// file to the same text. One table of small note documents, each showing
// one thing that used to break or that a reader easily gets wrong.
// @vitest-environment jsdom
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 as zlibCrc32 } from 'node:zlib';
import mammoth from 'mammoth';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { NoteNode } from './content';
import { buildDocxPackage } from './docx';
import { leftOutMessage, noteDocxBytes, notesSectionsWordml, type ExportPage, type ExportSection } from './export';
import { loadNotePictures, pictureInfo } from './pictures';
import { WordNumbering } from './wordml';

const dir = mkdtempSync(join(tmpdir(), 'selvane-docx-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const ENTRIES = ['[Content_Types].xml', '_rels/.rels', 'word/document.xml', 'word/_rels/document.xml.rels', 'word/styles.xml', 'word/numbering.xml'];
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';

const text = (t: string, ...marks: string[]): NoteNode => ({ type: 'text', text: t, ...(marks.length ? { marks: marks.map((type) => ({ type })) } : {}) });
const para = (...content: NoteNode[]): NoteNode => ({ type: 'paragraph', ...(content.length ? { content } : {}) });
const doc = (...content: NoteNode[]) => JSON.stringify({ type: 'doc', content });
const list = (type: 'orderedList' | 'bulletList', items: NoteNode[][], start?: number): NoteNode => ({
  type,
  ...(start !== undefined ? { attrs: { start } } : {}),
  content: items.map((content) => ({ type: 'listItem', content })),
});

interface Entry {
  name: string;
  data: Uint8Array;
  crc: number;
}

/** Reads the archive by its own headers, checking the layout as it goes. */
function readZip(bytes: Uint8Array): Entry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder();
  const entries: Entry[] = [];
  let at = 0;
  while (view.getUint32(at, true) === 0x04034b50) {
    expect([view.getUint16(at + 4, true), view.getUint16(at + 6, true), view.getUint16(at + 8, true)]).toEqual([20, 0, 0]);
    const crc = view.getUint32(at + 14, true);
    const size = view.getUint32(at + 18, true);
    expect(view.getUint32(at + 22, true)).toBe(size);
    const nameLength = view.getUint16(at + 26, true);
    expect(view.getUint16(at + 28, true)).toBe(0);
    const name = decoder.decode(bytes.subarray(at + 30, at + 30 + nameLength));
    const data = bytes.subarray(at + 30 + nameLength, at + 30 + nameLength + size);
    entries.push({ name, data, crc });
    at += 30 + nameLength + size;
  }
  const centralStart = at;
  for (const e of entries) {
    expect(view.getUint32(at, true)).toBe(0x02014b50);
    expect(view.getUint32(at + 16, true)).toBe(e.crc);
    const nameLength = view.getUint16(at + 28, true);
    expect(decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength))).toBe(e.name);
    at += 46 + nameLength;
  }
  expect(view.getUint32(at, true)).toBe(0x06054b50);
  expect(view.getUint16(at + 8, true)).toBe(entries.length);
  expect(view.getUint16(at + 10, true)).toBe(entries.length);
  expect(view.getUint32(at + 12, true)).toBe(at - centralStart);
  expect(view.getUint32(at + 16, true)).toBe(centralStart);
  expect(at + 22).toBe(bytes.length);
  return entries;
}

function parseXml(name: string, data: Uint8Array): Document {
  const xml = new TextDecoder().decode(data);
  expect(xml.startsWith(DECLARATION), name).toBe(true);
  const parsed = new DOMParser().parseFromString(xml, 'application/xml');
  expect(parsed.getElementsByTagName('parsererror').length, `${name}: ${xml.slice(0, 300)}`).toBe(0);
  return parsed;
}

/** Validates a package and answers its parsed parts by entry name. */
function validate(bytes: Uint8Array, file: string): Record<string, Document> {
  writeFileSync(file, bytes);
  execFileSync('unzip', ['-t', '-q', file]);
  const entries = readZip(bytes);
  expect(entries.map((e) => e.name)).toEqual(ENTRIES);
  const parts: Record<string, Document> = {};
  for (const e of entries) {
    expect(e.crc).toBe(zlibCrc32(e.data));
    parts[e.name] = parseXml(e.name, e.data);
  }
  return parts;
}

const pageOf = (content: string, title = 'Ward round'): ExportPage => ({ id: 'p1', title, content, section_id: 's1' });

interface Case {
  name: string;
  bytes: () => Uint8Array;
  /** Fragments of mammoth's HTML, in order. */
  html: string[];
  /** Text LibreOffice finds, each line in order. */
  lines: string[];
  absent?: string[];
  check?: (parts: Record<string, Document>) => void;
}

const numIds = (parts: Record<string, Document>) =>
  [...parts['word/document.xml'].getElementsByTagNameNS(W, 'numId')].map((n) => n.getAttributeNS(W, 'val'));

const sections: ExportSection[] = [
  { id: 's1', name: 'Knee' },
  { id: 's2', name: 'Hip' },
];

const CASES: Case[] = [
  {
    name: 'a list item of two paragraphs',
    bytes: () => noteDocxBytes(pageOf(doc(list('orderedList', [[para(text('first')), para(text('second'))]])))),
    html: ['<ol><li>first</li><li>second</li></ol>'],
    lines: ['first', 'second'],
    check: (parts) => expect(numIds(parts)).toEqual(['2', '2']),
  },
  {
    name: 'an emoji outside the Basic Multilingual Plane',
    bytes: () => noteDocxBytes(pageOf(doc(para(text('Bone 🦴 saw'))))),
    html: ['<p>Bone 🦴 saw</p>'],
    lines: ['Bone 🦴 saw'],
  },
  {
    name: 'an empty paragraph between two',
    bytes: () => noteDocxBytes(pageOf(doc(para(text('above')), para(), para(text('below'))))),
    html: ['<p>above</p>', '<p>below</p>'],
    lines: ['above', '', 'below'],
    check: (parts) => expect(parts['word/document.xml'].getElementsByTagNameNS(W, 'p').length).toBe(5),
  },
  {
    name: 'bold with italic, and a heading',
    bytes: () => noteDocxBytes(pageOf(doc({ type: 'heading', attrs: { level: 2 }, content: [text('Plan')] }, para(text('both', 'bold', 'italic'), text(' plain'))))),
    html: ['<p><strong>Plan</strong></p>', '<p><strong><em>both</em></strong> plain</p>'],
    lines: ['Plan', 'both plain'],
  },
  {
    name: 'unparsable content exports the title only',
    bytes: () => noteDocxBytes(pageOf('{not json', 'Only <title> & "me"')),
    html: ['<p><strong>Only &lt;title&gt; &amp; "me"</strong></p>'],
    lines: ['Only <title> & "me"', 'Exported'],
    check: (parts) => expect(parts['word/document.xml'].getElementsByTagNameNS(W, 'p').length).toBe(2),
  },
  {
    name: 'a section without selected pages is left out',
    bytes: () => {
      const numbering = new WordNumbering();
      return buildDocxPackage(notesSectionsWordml(sections, [pageOf(doc(para(text('knee text'))), 'Knee page')], numbering), numbering);
    },
    html: ['<p><strong>Notes</strong></p>', '<p><strong>Knee</strong></p>', '<p><strong>Knee page</strong></p>', '<p>knee text</p>'],
    lines: ['Notes', 'Knee', 'Knee page', 'knee text'],
    absent: ['Hip'],
  },
  {
    name: 'two numbered lists each count from their own start',
    bytes: () =>
      noteDocxBytes(
        pageOf(doc(list('orderedList', [[para(text('a1'))], [para(text('a2'))]]), para(text('between')), list('orderedList', [[para(text('b1'))]], 4), list('bulletList', [[para(text('dot'))]]))),
      ),
    html: ['<ol><li>a1</li><li>a2</li></ol>', '<p>between</p>', '<ol><li>b1</li></ol>', '<ul><li>dot</li></ul>'],
    lines: ['1. a1', '2. a2', 'between', '4. b1', '• dot'],
    check: (parts) => {
      expect(numIds(parts)).toEqual(['2', '2', '3', '1']);
      const nums = [...parts['word/numbering.xml'].getElementsByTagNameNS(W, 'num')];
      expect(nums.map((n) => n.getAttributeNS(W, 'numId'))).toEqual(['1', '2', '3']);
      expect(nums[2].getElementsByTagNameNS(W, 'startOverride')[0].getAttributeNS(W, 'val')).toBe('4');
    },
  },
  {
    name: 'a vertical tab and a form feed are dropped',
    bytes: () => noteDocxBytes(pageOf(doc(para(text('line\u000bfeed\u000cend\u0001'))))),
    html: ['<p>linefeedend</p>'],
    lines: ['linefeedend'],
  },
  {
    name: 'a code block gets a paragraph of its own',
    bytes: () => noteDocxBytes(pageOf(doc(para(text('before')), { type: 'codeBlock', content: [text('x = 1;')] }, para(text('after'))))),
    html: ['<p>before</p>', '<p>x = 1;</p>', '<p>after</p>'],
    lines: ['before', 'x = 1;', 'after'],
    check: (parts) => {
      const body = parts['word/document.xml'].getElementsByTagNameNS(W, 'body')[0];
      expect([...body.children].map((c) => c.localName).filter((n) => n !== 'p')).toEqual(['sectPr']);
    },
  },
];

const fileOf = (i: number) => join(dir, `case${i}.docx`);
const office: Record<number, string> = {};

beforeAll(() => {
  CASES.forEach((c, i) => writeFileSync(fileOf(i), c.bytes()));
  // One LibreOffice run for every file: it starts slowly.
  execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', dir, ...CASES.map((_c, i) => fileOf(i))], {
    stdio: 'ignore',
    timeout: 300000,
  });
  CASES.forEach((_c, i) => (office[i] = readFileSync(join(dir, `case${i}.txt`), 'utf8').replace(/^\ufeff/, '')));
}, 330000);

function expectInOrder(haystack: string, needles: string[], what: string) {
  let from = 0;
  for (const n of needles) {
    const at = haystack.indexOf(n, from);
    expect(at, `${what}: ${JSON.stringify(n)} in ${JSON.stringify(haystack)}`).toBeGreaterThanOrEqual(0);
    from = at + n.length;
  }
}

describe('exported Word documents', () => {
  it.each(CASES.map((c, i) => [c.name, i] as const))('%s', async (_name, i) => {
    const c = CASES[i];
    const bytes = readFileSync(fileOf(i));
    const parts = validate(new Uint8Array(bytes), join(dir, `check${i}.docx`));
    c.check?.(parts);
    const { value: html } = await mammoth.convertToHtml({ buffer: bytes });
    expectInOrder(html, c.html, 'mammoth');
    const lines = office[i].split(/\r?\n/).map((l) => l.trim());
    const joined = lines.join('\n');
    expectInOrder(joined, c.lines, 'LibreOffice');
    for (const gone of c.absent ?? []) expect(joined).not.toContain(gone);
  });

  it('fixes the declarations, namespaces, content types, relationships and numbering', () => {
    const parts = validate(noteDocxBytes(pageOf(doc(para(text('x'))))), join(dir, 'fixed.docx'));
    const types = parts['[Content_Types].xml'].documentElement;
    expect(types.namespaceURI).toBe('http://schemas.openxmlformats.org/package/2006/content-types');
    const defaults = [...types.getElementsByTagName('Default')].map((d) => [d.getAttribute('Extension'), d.getAttribute('ContentType')]);
    expect(defaults).toEqual([
      ['rels', 'application/vnd.openxmlformats-package.relationships+xml'],
      ['xml', 'application/xml'],
    ]);
    const overrides = [...types.getElementsByTagName('Override')].map((d) => d.getAttribute('PartName'));
    expect(overrides).toEqual(['/word/document.xml', '/word/styles.xml', '/word/numbering.xml']);
    const rels = (name: string) =>
      [...parts[name].getElementsByTagNameNS('http://schemas.openxmlformats.org/package/2006/relationships', 'Relationship')].map((r) => [
        r.getAttribute('Id'),
        r.getAttribute('Type')?.split('/').pop(),
        r.getAttribute('Target'),
      ]);
    expect(rels('_rels/.rels')).toEqual([['rId1', 'officeDocument', 'word/document.xml']]);
    expect(rels('word/_rels/document.xml.rels')).toEqual([
      ['rId1', 'styles', 'styles.xml'],
      ['rId2', 'numbering', 'numbering.xml'],
    ]);
    const root = parts['word/document.xml'].documentElement;
    expect(root.namespaceURI).toBe(W);
    const prefixes = [...root.attributes].filter((a) => a.name.startsWith('xmlns:')).map((a) => a.name.slice(6));
    expect(prefixes.sort()).toEqual(['m', 'mc', 'mo', 'mv', 'o', 'r', 'v', 'w', 'w10', 'w14', 'wne', 'wp', 'wp14', 'wpc', 'wpg', 'wpi', 'wps'].sort());
    expect(root.getAttribute('mc:Ignorable')).toBe('mv mo w14 wp14');
    const margins = parts['word/document.xml'].getElementsByTagNameNS(W, 'pgMar')[0];
    expect(['top', 'right', 'bottom', 'left'].map((side) => margins.getAttributeNS(W, side))).toEqual(['1440', '1440', '1440', '1440']);
    const abstract = [...parts['word/numbering.xml'].getElementsByTagNameNS(W, 'abstractNum')].map((a) => [
      a.getElementsByTagNameNS(W, 'numFmt')[0].getAttributeNS(W, 'val'),
      a.getElementsByTagNameNS(W, 'lvlText')[0].getAttributeNS(W, 'val'),
    ]);
    expect(abstract).toEqual([
      ['bullet', '•'],
      ['decimal', '%1.'],
    ]);
    const fonts = parts['word/styles.xml'].getElementsByTagNameNS(W, 'rFonts')[0];
    expect([fonts.getAttributeNS(W, 'ascii'), fonts.getAttributeNS(W, 'hAnsi')]).toEqual(['Calibri', 'Calibri']);
  });
});

describe("a note's pictures", () => {
  const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  const pngBytes = Uint8Array.from(atob(PNG), (c) => c.charCodeAt(0));
  const picture = (alt: string, src: string | null, mediaId: number | null = null): NoteNode => ({ type: 'localImage', attrs: { src, alt, width: 200, mediaId } });

  it('are embedded as media parts with their relationships, and the unreadable ones are named', async () => {
    const content = JSON.parse(doc(para(text('Before')), picture('knee.png', '/media/knee.png', 7), picture('gone.png', '/media/gone.png'), picture('notes.txt', '/media/notes.txt'), para(text('After'))));
    const asked: [string | null, number | null][] = [];
    const read = async (src: string | null, mediaId: number | null) => {
      asked.push([src, mediaId]);
      if (src === '/media/knee.png') return pngBytes;
      if (src === '/media/notes.txt') return new TextEncoder().encode('not a picture');
      return null;
    };
    const found = await loadNotePictures([content], read);
    expect(asked).toEqual([['/media/knee.png', 7], ['/media/gone.png', null], ['/media/notes.txt', null]]);
    expect(found.leftOut).toEqual(['gone.png', 'notes.txt']);
    expect(leftOutMessage(found.leftOut)).toBe('The file was saved without 2 pictures ("gone.png", "notes.txt"): they could not be read on this device or from the cloud.');

    const bytes = noteDocxBytes(pageOf(JSON.stringify(content)), new Date(), found);
    const entries = readZip(bytes);
    expect(entries.map((e) => e.name)).toEqual([...ENTRIES, 'word/media/image3.png']);
    expect(entries[6].data).toEqual(pngBytes);
    const parts = Object.fromEntries(entries.filter((e) => e.name.endsWith('.xml') || e.name.endsWith('.rels')).map((e) => [e.name, parseXml(e.name, e.data)]));
    const rel = parts['word/_rels/document.xml.rels'].getElementsByTagName('Relationship')[2];
    expect([rel.getAttribute('Id'), rel.getAttribute('Type')?.split('/').pop(), rel.getAttribute('Target')]).toEqual(['rId3', 'image', 'media/image3.png']);
    const types = [...parts['[Content_Types].xml'].documentElement.getElementsByTagName('Default')].map((d) => d.getAttribute('Extension'));
    expect(types).toEqual(['rels', 'xml', 'png']);
    // A word processor shows the picture, between the paragraphs it stood between.
    const { value: html } = await mammoth.convertToHtml({ buffer: Buffer.from(bytes) });
    expectInOrder(html, ['Before', `<img alt="knee.png" src="data:image/png;base64,${PNG}" />`, 'After'], 'mammoth');
    writeFileSync(join(dir, 'pictures.docx'), bytes);
    execFileSync('unzip', ['-t', '-q', join(dir, 'pictures.docx')]);
  });

  it.each([
    ['PNG', pngBytes, { type: 'png', width: 1, height: 1 }],
    ['GIF', Uint8Array.from([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x20, 0x01, 0x10, 0x00]), { type: 'gif', width: 288, height: 16 }],
    // JPEG: start, an APP0 segment to skip, then the frame header with height 0x0102 and width 0x0304.
    ['JPEG', Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x01, 0x02, 0x03, 0x04, 0x01, 0x00, 0x00]), { type: 'jpeg', width: 0x304, height: 0x102 }],
    ['text', new TextEncoder().encode('hello world, not a picture'), null],
    ['a cut PNG', pngBytes.subarray(0, 20), null],
  ])('the header of a %s file gives its kind and size', (_what, bytes, info) => {
    expect(pictureInfo(bytes)).toEqual(info);
  });
});
