// What a gallery derives from its rows, as tables of cases.
import { describe, expect, it } from 'vitest';
import type { MediaItem } from '../../db';
import {
  canPreview, galleryDisplayName, galleryFileKind, galleryRows, galleryThumbWidth, planPlacementWrites, planRowFor, reorderedIds,
} from './items';
import { galleryFolder, pickedFileName, stagedFileName } from './staging';

let nextId = 1;
const row = (over: Partial<MediaItem> = {}): MediaItem => ({
  id: nextId++,
  procedure_id: 'tka',
  surgeon_id: null,
  file_name: 'x.png',
  file_path: '/m/x.png',
  media_type: 'image',
  created_at: '2026-01-01T00:00:00Z',
  context: 'xray_preop',
  custom_section_id: null,
  storage_path: null,
  ...over,
});

describe('tile width', () => {
  it.each([
    ['sm', 80], ['small', 80], ['md', 120], ['medium', 120], ['lg', 180], ['large', 180], ['xl', 260],
    ['700', 500], ['20', 80], ['240', 240], ['240.7', 240], ['abc', 120], ['', 120], [undefined, 120], [null, 120],
  ])('%j → %i px', (size, width) => {
    expect(galleryThumbWidth(size as string | undefined)).toBe(width);
  });
});

describe('preview from a tile', () => {
  it.each<[string, Partial<MediaItem>, string | null, boolean]>([
    ['a picture with its display URL', {}, 'blob:x', true],
    ['a picture without one', {}, null, false],
    ['a local pdf', { file_name: 'op.pdf', media_type: 'pdf' }, null, true],
    ['a pdf kept only in the cloud', { file_name: 'op.pdf', media_type: 'pdf', file_path: '', storage_path: 'u/tka/op.pdf' }, null, true],
    ['a Word file kept only in the cloud', { file_name: 'protocol.docx', media_type: 'document', file_path: '', storage_path: 'u/p.docx' }, null, true],
    ['a document with no copy at all', { file_name: 'op.pdf', media_type: 'pdf', file_path: '', storage_path: null }, null, false],
  ])('%s → %s', (_what, over, url, opens) => {
    expect(canPreview(row(over), url)).toBe(opens);
  });
});

describe('file kind', () => {
  it.each<[string, string, string]>([
    ['knee.JPG', 'other', 'image'],
    ['scan.webp', 'pdf', 'image'],
    ['op.pdf', 'image', 'pdf'],
    ['protocol.docx', 'image', 'word'],
    ['old.doc', 'other', 'word'],
    ['photo', 'image', 'image'],
    ['report', 'pdf', 'pdf'],
    ['archive.zip', 'document', 'other'],
    ['paste_1.tar.png', 'other', 'image'],
  ])('%s (media_type %s) → %s', (file_name, media_type, kind) => {
    expect(galleryFileKind({ file_name, media_type })).toBe(kind);
  });
});

describe('names', () => {
  it.each([
    ['1700000000000_knee AP.png', 'knee AP.png'],
    ['knee_1.png', 'knee_1.png'],
    ['12_34_x.png', '34_x.png'],
    ['', ''],
  ])('shows %j as %j', (name, shown) => expect(galleryDisplayName(name)).toBe(shown));

  it.each([
    ['C:\\a\\b\\x.png', 'x.png'],
    ['/home/u/Pictures/knee.jpg', 'knee.jpg'],
    ['C:\\a\\', 'file'],
  ])('a pick of %j is named %j', (path, name) => expect(pickedFileName(path)).toBe(name));

  it.each([
    ['x.png', '5_x.png'],
    ['../../x', '5_x'],
    ['a/b\\..\\evil.png', '5_evil.png'],
    ['.hidden.png', '5_hidden.png'],
  ])('stages %j as %j', (name, staged) => expect(stagedFileName(name, 5)).toBe(staged));

  it.each([
    ['tka', 'xray_preop', 'procedure_media/tka/xray_preop'],
    [null, 'case_cart', 'procedure_media/unsorted/case_cart'],
    ['hip replacement/../..', '../x', 'procedure_media/hip_replacement______/___x'],
  ])('folder of %j, %j', (proc, context, folder) => expect(galleryFolder(proc, context)).toBe(folder));
});

describe('rows and order', () => {
  it('shows only the context of the open procedure, by sort order, ties in list order', () => {
    const a = row({ sort_order: 2 });
    const b = row({});
    const c = row({ sort_order: 0 });
    const d = row({ sort_order: 1 });
    const media = [a, b, row({ context: 'positioning' }), row({ procedure_id: 'hip' }), c, d];
    expect(galleryRows(media, 'xray_preop', 'tka').map((m) => m.id)).toEqual([b.id, c.id, d.id, a.id]);
  });

  it.each<[number, number, number[] | null]>([
    [0, 2, [2, 3, 1, 4]],
    [3, 0, [4, 1, 2, 3]],
    [1, 1, null],
    [0, 9, null],
  ])('moving %i to %i gives %j', (from, to, ids) => {
    expect(reorderedIds([1, 2, 3, 4].map((id) => ({ id })), from, to)).toEqual(ids);
  });
});

describe('plan rows', () => {
  const source = row({ id: 100, file_name: '1_knee.png' });
  const plan = row({ id: 101, file_name: '2_knee_plan.png' });
  const otherContext = row({ id: 102, file_name: '3_knee_plan.png', context: 'positioning' });
  const unrelated = row({ id: 103, file_name: '4_hip.png' });
  const media = [source, plan, otherContext, unrelated];

  it.each<[string, number | null, MediaItem | null]>([
    ['its plan row', 101, plan],
    ['no id', null, null],
    ['a row no longer there', 999, null],
    ['a row of another context', 102, null],
    ['an unrelated picture (an id from another device)', 103, null],
    ['the source itself', 100, null],
  ])('%s', (_name, id, expected) => {
    expect(planRowFor(media, source, id)).toBe(expected);
  });

  it('places a new plan right after its source, writing only changed orders', () => {
    const rows = [
      row({ id: 1, sort_order: 0 }),
      row({ id: 2, sort_order: 1 }),
      row({ id: 3, sort_order: 2 }),
      row({ id: 9, created_at: '2026-02-01T00:00:00Z' }),
    ];
    // The new row has no sort order yet (0): it sorts first by order, then is moved behind its source.
    expect(planPlacementWrites(rows, 9, 1)).toEqual([{ id: 9, sort_order: 1 }, { id: 2, sort_order: 2 }, { id: 3, sort_order: 3 }]);
    expect(planPlacementWrites(rows, 9, 77).at(-1)).toEqual({ id: 9, sort_order: 3 });
  });
});
