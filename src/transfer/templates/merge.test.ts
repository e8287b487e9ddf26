import { describe, expect, it } from 'vitest';
import { appendMergeOverride, conflictingPreferenceFields, fillEmptyFields, readJsonField } from './merge';

describe('appendMergeOverride', () => {
  it.each([
    ['plain texts join with a rule of em dashes', { setup: 'A' }, { setup: 'B' }, { setup: 'A\n\n———\n\nB' }],
    ['HTML on either side joins with <hr>', { setup: '<p>A</p>' }, { setup: 'B' }, { setup: '<p>A</p><hr>B' }],
    ['an empty existing text takes the incoming one', { setup: '  ' }, { setup: 'B' }, { setup: 'B' }],
    ['equal texts (after trimming) stay', { setup: 'A ' }, { setup: ' A' }, { setup: 'A ' }],
    ['a blank incoming text changes nothing', { setup: 'A' }, { setup: ' ' }, { setup: 'A' }],
    ['short fields join with a slash', { glove_size: '7' }, { glove_size: '7.5' }, { glove_size: '7 / 7.5' }],
    ['a text already contained after an earlier append is not joined again', { setup: 'A\n\n———\n\nB' }, { setup: 'B' }, { setup: 'A\n\n———\n\nB' }],
    ['a short value already among the joined parts stays', { glove_size: '7 / 7.5' }, { glove_size: '7.5' }, { glove_size: '7 / 7.5' }],
    ['a flag is taken only when the row has none', { tourniquet: 0 }, { tourniquet: 1, txa_used: 1 }, { tourniquet: 0, txa_used: 1 }],
  ])('%s', (_, existing, incoming, expected) => {
    expect(appendMergeOverride(existing, incoming)).toMatchObject(expected);
  });

  it('merges pearls by text, post-op topics by value and custom codes by code, as JSON text', () => {
    const out = appendMergeOverride(
      {
        pearls: [{ type: 'pearl', text: 'Go slow' }],
        postop: '{"PT":"2 weeks","DVT":"aspirin"}',
        custom_cpt: [{ code: '27447', name: 'TKA' }],
      },
      {
        pearls: '[{"type":"pitfall","text":" go SLOW "},{"type":"pitfall","text":"Check pulses"}]',
        postop: { PT: '6 weeks', DVT: ' aspirin ', brace: 'hinged', notes: ' ' },
        custom_cpt: [{ code: '27447', name: 'other' }, { code: '27486', name: 'Revision' }],
      },
    );
    expect(JSON.parse(out.pearls as string)).toEqual([
      { type: 'pearl', text: 'Go slow' },
      { type: 'pitfall', text: 'Check pulses' },
    ]);
    expect(JSON.parse(out.postop as string)).toEqual({ PT: '2 weeks / 6 weeks', DVT: 'aspirin', brace: 'hinged' });
    // Appending the same file again changes nothing.
    const again = appendMergeOverride(out, { postop: { PT: '6 weeks' }, pearls: [{ type: 'pitfall', text: 'Check pulses' }] });
    expect(JSON.parse(again.postop as string)).toEqual({ PT: '2 weeks / 6 weeks', DVT: 'aspirin', brace: 'hinged' });
    expect(JSON.parse(out.custom_cpt as string)).toEqual([
      { code: '27447', name: 'TKA' },
      { code: '27486', name: 'Revision' },
    ]);
  });

  it('starts from {} without an existing row', () => {
    expect(appendMergeOverride(null, { setup: 'B', music: 'Jazz' })).toMatchObject({ setup: 'B', music: 'Jazz', pearls: '[]', postop: '{}' });
  });
});

describe('fillEmptyFields', () => {
  it('takes only fields that are blank in the row and counts the values it left out', () => {
    const tally = { kept: 0 };
    const fields = fillEmptyFields(
      { setup: 'B', draping: 'D', pearls: [{ text: 'x' }], postop: { PT: '1' }, music: 'Jazz', glove_size: '' },
      { setup: 'A', draping: ' ', pearls: [], postop: {}, music: 'Jazz', glove_size: '8' },
      tally,
    );
    // An empty list and an object without members (an empty post-op plan) are blank; an equal or blank incoming value is no loss.
    expect(fields).toEqual({ draping: 'D', pearls: [{ text: 'x' }], postop: { PT: '1' } });
    expect(tally.kept).toBe(1);
    // A post-op plan with members is a value and stays.
    expect(fillEmptyFields({ postop: { PT: '1' } }, { postop: { PT: '2' } })).toEqual({});
  });

  it('without a row takes everything', () => {
    expect(fillEmptyFields({ setup: 'B' }, null)).toEqual({ setup: 'B' });
  });
});

describe('conflictingPreferenceFields', () => {
  it('names the fields both sides fill differently, in field order', () => {
    const mine = { setup: 'A', draping: 'same', music: 'Jazz', glove_size: '7', pearls: '[{"text":"b"},{"text":"a"}]', postop: { PT: '2 weeks', DVT: '' } };
    const theirs = { setup: 'B', draping: ' same ', music: '', glove_size: '8', pearls: [{ text: 'a' }, { text: 'b' }], postop: { PT: '6 weeks', DVT: 'x' } };
    expect(conflictingPreferenceFields(mine, theirs)).toEqual(['setup', 'glove_size', 'postop']);
    expect(conflictingPreferenceFields({ pearls: [{ text: 'a' }] }, { pearls: [{ text: 'b' }] })).toEqual(['pearls']);
    expect(conflictingPreferenceFields(null, theirs)).toEqual([]);
  });
});

describe('readJsonField', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['[1]', [1]],
    [[2], [2]],
  ])('%j reads as %j', (value, expected) => {
    expect(readJsonField(value, [])).toEqual(expected);
  });
});
