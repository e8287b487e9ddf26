import { describe, expect, it } from 'vitest';
import { CPT_CODES_BY_PROCEDURE } from '../../lib/cpt';
import { NO_MATCH_NOTICE, referenceCptRows, STORED_NAME, storedCptCodes, withCustomCode } from './cpt';
import { cardSizeKey, dedupePostopEntries, heightChanged, masonryColumns, masonryLayout, readCardSize, resizedCard } from './layout';

describe('masonry columns', () => {
  it.each([
    [300, 1, 300],
    [616, 2, 300],
    [631, 2, 307.5],
    [932, 3, 300],
    [0, 1, 0],
  ])('%i px wide → %i column(s) of %d px', (width, count, column) => {
    expect(masonryColumns(width)).toEqual({ count, width: column });
  });
});

describe('masonry placement', () => {
  it('three span-2 cards in three columns each start at column 0 below the one before', () => {
    const { items, height } = masonryLayout(932, [2, 2, 2], [300, 250, 220]);
    expect(items.map((p) => [p.column, p.top, p.width])).toEqual([
      [0, 0, 616],
      [0, 316, 616],
      [0, 582, 616],
    ]);
    expect(height).toBe(582 + 220);
  });

  it('reading order with the cursor: a card starts below the lowest column it covers, not in the shortest one', () => {
    // columns of 300 px: [A 400][B 220][C 220] then D (span 2) at column 0 below A
    const { items } = masonryLayout(932, [1, 1, 1, 2, 1], [400, 220, 220, 220, 220]);
    expect(items.map((p) => [p.column, p.top, p.left])).toEqual([
      [0, 0, 0],
      [1, 0, 316],
      [2, 0, 632],
      [0, 416, 0],
      [2, 236, 632],
    ]);
  });

  it('spans above the column count are clamped; unreported heights count as 220; no children give height 0', () => {
    expect(masonryLayout(616, [5], [undefined]).items[0]).toMatchObject({ span: 2, width: 616, top: 0 });
    expect(masonryLayout(616, [1, 1, 1], []).items[2].top).toBe(236);
    expect(masonryLayout(616, [], []).height).toBe(0);
  });

  it('a measured height within 0.5 px of the known one is not taken', () => {
    expect([heightChanged(undefined, 220), heightChanged(220, 220.4), heightChanged(220, 220.6), heightChanged(220, 219.4)]).toEqual([true, false, true, true]);
  });
});

describe('stored card sizes', () => {
  const storage = (raw: string | null) => ({ getItem: (k: string) => (k === cardSizeKey('Case Cart') ? raw : null) });
  it.each([
    ['span 6 is read as 4', '{"span":6,"height":400}', { span: 4, height: 400 }],
    ['height 100 is raised to 220', '{"span":2,"height":100}', { span: 2, height: 220 }],
    ['span 0 is raised to 1', '{"span":0,"height":300}', { span: 1, height: 300 }],
    ['an automatic height (null) is not both numbers', '{"span":3,"height":null}', { span: 1, height: null }],
    ['junk', 'not json', { span: 1, height: null }],
    ['a text span', '{"span":"2","height":300}', { span: 1, height: null }],
    ['nothing', null, { span: 1, height: null }],
  ])('%s', (_, raw, expected) => {
    expect(readCardSize('Case Cart', storage(raw))).toEqual(expected);
  });
  it('storage that throws gives the automatic size', () => {
    expect(readCardSize('Case Cart', { getItem: () => { throw new Error('denied'); } })).toEqual({ span: 1, height: null });
  });

  it('dragging follows whole column steps up to the current column count (even above 4) and never below 220 px high', () => {
    const start = { span: 1, height: 260 };
    expect(resizedCard(start, 316 * 4.4, -100, 316, 5)).toEqual({ span: 5, height: 220 });
    expect(resizedCard(start, 150, 40, 316, 3)).toEqual({ span: 1, height: 300 });
    expect(resizedCard(start, 170, 0, 316, 3)).toEqual({ span: 2, height: 260 });
    expect(resizedCard(start, -900, 0, 316, 3)).toEqual({ span: 1, height: 260 });
  });
});

describe('post-op rows', () => {
  it.each([
    ['an empty PT then a filled pt: one row under pt', { PT: '', pt: 'Twice a week' }, [['pt', 'Twice a week']]],
    ['the first filled pair of a group wins', { DVT: 'Aspirin', dvt: 'Enoxaparin' }, [['DVT', 'Aspirin']]],
    ['group order is first appearance', { brace: '', followup: '2 weeks', Brace: 'Hinged' }, [['Brace', 'Hinged'], ['followup', '2 weeks']]],
    ['all empty: no rows', { PT: '', brace: '  ' }, []],
    ['keys outside the tab are kept', { Sling: '6 weeks' }, [['Sling', '6 weeks']]],
    ['no plan', null, []],
  ])('%s', (_, plan, rows) => {
    expect(dedupePostopEntries(plan)).toEqual(rows);
  });
});

describe('CPT reference rows', () => {
  const curated = CPT_CODES_BY_PROCEDURE.tka!;
  it.each([
    ['stored codes, named from the catalogue or "Stored at creation"', { id: 'tka', cpt_codes: '["27447","99999"]' }, 'stored', [
      { code: '27447', name: curated.find((c) => c.code === '27447')!.name },
      { code: '99999', name: STORED_NAME },
    ]],
    ['stored as a list', { id: 'own', cpt_codes: ['99999'] as unknown as string }, 'stored', [{ code: '99999', name: STORED_NAME }]],
    ['nothing stored: the curated list', { id: 'tka', cpt_codes: '[]' }, 'curated', curated.map((c) => ({ ...c }))],
    ['unparsable stored text counts as empty', { id: 'tka', cpt_codes: '{oops' }, 'curated', curated.map((c) => ({ ...c }))],
    ['neither', { id: 'my_own_operation', cpt_codes: null }, 'none', []],
  ])('%s', (_, proc, source, rows) => {
    expect(referenceCptRows(proc)).toEqual({ source, rows });
  });
  it('the notice text', () => expect(NO_MATCH_NOTICE).toMatch(/^Not in the local ortho CPT reference\./));
  it('reads a stored object as empty', () => expect(storedCptCodes('{"a":1}')).toEqual([]));
});

describe('custom codes', () => {
  it('"27447" added twice keeps one entry, the later description, at the end; blanks add nothing', () => {
    let list = withCustomCode([], ' 27447 ', 'TKA');
    list = withCustomCode(list, '20610', '');
    list = withCustomCode(list, '27447', 'Total knee');
    expect(list).toEqual([
      { code: '20610', name: 'Manual entry' },
      { code: '27447', name: 'Total knee' },
    ]);
    expect(withCustomCode(list, '   ', 'x')).toEqual(list);
  });
});
