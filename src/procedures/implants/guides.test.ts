import { describe, expect, it } from 'vitest';
import { guideDisplayName, guideKind, guideNameOpensPreview, guidesOf } from './guides';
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
