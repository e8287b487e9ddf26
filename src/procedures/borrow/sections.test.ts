// Which sections of a template have something to copy, and the preview line
// each card shows.
import { describe, expect, it } from 'vitest';
import type { Implant, Instrument, MediaItem, ProcedureStep } from '../../db/types';
import { BORROW_SECTIONS, cutPreview, type BorrowSectionKey, type BorrowSource } from './sections';

const empty: BorrowSource = { override: {}, steps: [], instruments: [], implants: [], media: [] };
const step = (t: string) => ({ step_text: t }) as ProcedureStep;
const instrument = (name: string) => ({ name }) as Instrument;
const implant = (implant_name: string, size: string | null) => ({ implant_name, size }) as Implant;
const file = (file_name: string) => ({ file_name }) as MediaItem;
const section = (key: BorrowSectionKey) => BORROW_SECTIONS.find((s) => s.key === key)!;
const withData = (src: Partial<BorrowSource>) =>
  BORROW_SECTIONS.filter((s) => s.hasData({ ...empty, ...src })).map((s) => s.key);

describe('the sections', () => {
  it('are the nine, in display order, with their labels', () => {
    expect(BORROW_SECTIONS.map((s) => [s.key, s.label])).toEqual([
      ['setup', 'Patient Setup / Positioning (incl. tourniquet & position)'],
      ['draping', 'Draping'],
      ['steps', 'Surgical Steps'],
      ['instruments', 'Instruments'],
      ['implants', 'Implants'],
      ['postop', 'Post-Op Plan'],
      ['pearls', 'Pearls & Pitfalls'],
      ['notes', 'Notes / Operative Note'],
      ['photos', 'Photos / Media'],
    ]);
  });

  it.each<[string, Partial<BorrowSource>, BorrowSectionKey[]]>([
    ['an empty template', {}, []],
    ['blank texts and an all-blank post-op plan', { override: { setup: ' ', draping: '', operative_note: '  ', general_notes: '', postop: { DVT: ' ', PT: '' } } }, []],
    ['the tourniquet alone', { override: { tourniquet: 1 } }, ['setup']],
    ['a tourniquet that is off', { override: { tourniquet: 0 } }, []],
    ['a position alone', { override: { selected_position: 'Supine' } }, ['setup']],
    ['only general notes', { override: { general_notes: 'Call the rep' } }, ['notes']],
    ['one post-op entry', { override: { postop: { DVT: 'Aspirin', PT: '' } } }, ['postop']],
    [
      'every list',
      { steps: [step('a')], instruments: [instrument('Saw')], implants: [implant('Stem', null)], media: [file('ap.png')], override: { pearls: [{ type: 'pearl', text: 'x' }], draping: 'Ioban' } },
      ['draping', 'steps', 'instruments', 'implants', 'pearls', 'photos'],
    ],
  ])('%s', (_what, src, keys) => expect(withData(src)).toEqual(keys));
});

describe('previews', () => {
  it.each<[BorrowSectionKey, Partial<BorrowSource>, string]>([
    ['setup', { override: { setup: '<p>Supine</p><p>Arm &amp; board</p>' } }, 'Supine\nArm & board'],
    ['steps', { steps: ['One', 'Two', 'Three', '<b>Four</b>'].map(step) }, '1. One\n2. Two\n3. Three\n4. Four'],
    ['steps', { steps: ['a', 'b', 'c', 'd', 'e', 'f'].map(step) }, '1. a\n2. b\n3. c\n4. d\n+2 more steps'],
    ['instruments', { instruments: ['1', '2', '3', '4', '5', '6'].map(instrument) }, '1, 2, 3, 4, 5, 6'],
    ['instruments', { instruments: ['1', '2', '3', '4', '5', '6', '7'].map(instrument) }, '1, 2, 3, 4, 5, 6, +1 more'],
    ['implants', { implants: [implant('Femur', '5'), implant('Patella', null), implant('Insert', '')] }, 'Femur 5, Patella, Insert'],
    ['postop', { override: { postop: { weightbearing: 'WBAT', brace: '', DVT: 'Aspirin' } } }, 'weightbearing: WBAT · DVT: Aspirin'],
    ['pearls', { override: { pearls: ['a', 'b', 'c', 'd'].map((text) => ({ type: 'pearl' as const, text })) } }, 'a · b · c'],
    ['notes', { override: { operative_note: '', general_notes: 'General' } }, 'General'],
    ['notes', { override: { operative_note: 'Op note', general_notes: 'General' } }, 'Op note'],
    ['photos', { media: [file('ap.png'), file('lat.png')] }, 'ap.png, lat.png'],
  ])('%s: %j', (key, src, text) => expect(section(key).preview({ ...empty, ...src })).toBe(text));

  it('a preview past 130 characters is cut there and ends in "…"; line breaks stay', () => {
    expect(cutPreview('x'.repeat(130))).toBe('x'.repeat(130));
    expect(cutPreview(`a\n${'y'.repeat(140)}`)).toBe(`a\n${'y'.repeat(128)}…`);
  });
});
