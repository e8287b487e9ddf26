import { describe, expect, it } from 'vitest';
import { browserGuide, guideContentError, guideDisplayName, guideKind, guideNameOpensPreview, guidesOf } from './guides';
import type { MediaItem } from '../../db/types';

describe('guide preview kinds', () => {
  it.each([
    ['knee.JPG', 'image'],
    ['a.jpeg', 'image'],
    ['scan.png', 'image'],
    ['anim.gif', 'image'],
    ['x.webp', 'image'],
    ['Guide.PDF', 'pdf'],
    ['tech.docx', 'word'],
    ['old.doc', 'word'],
    ['notes.txt', 'other'],
    ['no-extension', 'other'],
    ['archive.pdf.zip', 'other'],
    ['', 'other'],
  ])('%j → %s', (name, kind) => expect(guideKind(name)).toBe(kind));
});

describe('guide lines', () => {
  it.each([
    ['12345_Knee guide.pdf', 'Knee guide.pdf'],
    ['Knee guide.pdf', 'Knee guide.pdf'],
    ['1_2_x.pdf', '2_x.pdf'],
    ['v2_guide.pdf', 'v2_guide.pdf'],
  ])('%j is listed as %j', (stored, shown) => expect(guideDisplayName(stored)).toBe(shown));

  it.each([
    [{ file_name: 'a.pdf', file_path: '/m/a.pdf' }, true],
    [{ file_name: 'a.docx', file_path: '/m/a.docx' }, true],
    [{ file_name: 'a.pdf', file_path: '' }, false],
    [{ file_name: 'a.png', file_path: '/m/a.png' }, false],
  ])('the name of %j opens the preview: %s', (row, opens) => expect(guideNameOpensPreview(row)).toBe(opens));

  it('lists only the open procedure\'s technique guides', () => {
    const m = (id: number, context: string, procedure_id: string) => ({ id, context, procedure_id }) as MediaItem;
    expect(guidesOf([m(1, 'technique_guide', 'tka'), m(2, 'implant', 'tka'), m(3, 'technique_guide', 'tha')], 'tka').map((r) => r.id)).toEqual([1]);
    expect(guidesOf([m(1, 'technique_guide', 'tka')], null)).toEqual([]);
  });
});

describe('guide content against its name', () => {
  const bytes = (...b: (number | string)[]) =>
    new Uint8Array(b.flatMap((x) => (typeof x === 'string' ? [...x].map((c) => c.charCodeAt(0)) : [x])));
  const PDF = bytes('%PDF-1.7\n');
  const ZIP = bytes(0x50, 0x4b, 0x03, 0x04, 0x14, 0x00);
  const OLE = bytes(0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1);
  const TEXT = bytes('Just some notes\n');
  it.each<[string, string, Uint8Array, string | null]>([
    ['guide.pdf', 'a PDF', PDF, null],
    ['Guide.PDF', 'a PDF', PDF, null],
    ['guide.pdf', 'text', TEXT, '"guide.pdf" is not a PDF document: its content does not match its name. Choose the guide\'s own file.'],
    ['guide.pdf', 'a cut PDF head', bytes('%PDF'), '"guide.pdf" is not a PDF document: its content does not match its name. Choose the guide\'s own file.'],
    ['guide.pdf', 'nothing', new Uint8Array(), '"guide.pdf" is not a PDF document: its content does not match its name. Choose the guide\'s own file.'],
    ['sizing.docx', 'a zip', ZIP, null],
    ['sizing.docx', 'a PDF', PDF, '"sizing.docx" is not a Word document (.docx): its content does not match its name. Choose the guide\'s own file.'],
    ['old.doc', 'a compound file', OLE, null],
    ['old.doc', 'a zip', ZIP, '"old.doc" is not a Word document (.doc): its content does not match its name. Choose the guide\'s own file.'],
    ['card.png', 'text', TEXT, null],
  ])('%s holding %s', (name, _, head, error) => expect(guideContentError(name, head)).toBe(error));

  it('a browser pick is refused on a mismatch and taken when the content is what the name says', async () => {
    expect(await browserGuide(new File(['Just some notes'], 'notes.pdf'))).toBeNull();
    const taken = await browserGuide(new File(['%PDF-1.4 body'], 'real.pdf'));
    expect(taken).toEqual({ filePath: expect.stringMatching(/^blob:/), fileName: 'real.pdf' });
  });
});
