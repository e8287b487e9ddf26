import { describe, expect, it } from 'vitest';
import {
  customPositionLabel,
  DEFAULT_POSITIONING_OPTIONS,
  loadPositioningOptions,
  mediaDisplayName,
  POSITIONING_OPTIONS_KEY,
  savePositioningOptions,
  withAddedOption,
} from './options';

const stored = (raw: string | null) => ({ getItem: (k: string) => (k === POSITIONING_OPTIONS_KEY ? raw : null) });
const defaults = { ...DEFAULT_POSITIONING_OPTIONS };

describe('loading the preset lists', () => {
  it.each([
    ['nothing stored', stored(null), defaults],
    ['an empty bumps list', stored('{"bumps":[]}'), { ...defaults, bumps: [] }],
    ['invalid JSON', stored('{"bumps":'), defaults],
    ['a category that is not a list', stored('{"bumps":"x","extras":["Own"]}'), { ...defaults, extras: ['Own'] }],
    ['a list holding a number', stored('{"fluoroscopy":["Mini C-Arm",3]}'), defaults],
    ['a stored array instead of an object', stored('[1,2]'), defaults],
    ['storage that throws', { getItem: () => { throw new Error('denied'); } }, defaults],
  ])('%s', (_, storage, expected) => {
    expect(loadPositioningOptions(storage)).toEqual(expected);
  });

  it('hands out fresh copies: changing one load leaves the defaults and the next load alone', () => {
    const first = loadPositioningOptions(stored(null));
    first.bumps.push('Mine');
    expect(loadPositioningOptions(stored(null)).bumps).toEqual(DEFAULT_POSITIONING_OPTIONS.bumps);
  });

  it('a failed write is ignored', () => {
    expect(() => savePositioningOptions(loadPositioningOptions(null), { setItem: () => { throw new Error('full'); } })).not.toThrow();
  });
});

describe('adding a preset', () => {
  it.each([
    ['  Gel Pad ', ['A', 'Gel Pad']],
    ['   ', ['A']],
    ['A', ['A']],
    ['a', ['A', 'a']],
  ])('%j', (text, expected) => {
    expect(withAddedOption(['A'], text)).toEqual(expected);
  });
});

describe('names of uploaded pictures', () => {
  it.each([
    ['hip_lateral-view.png', 'hip lateral view'],
    ['beach.chair.final.jpg', 'beach.chair.final'],
    ['noextension', 'noextension'],
  ])('label of %s', (file, label) => expect(customPositionLabel(file)).toBe(label));

  it.each([
    ['1712345678901_hip.png', 'hip.png'],
    ['hip_12.png', 'hip_12.png'],
    [null, ''],
  ])('display name of %s', (file, shown) => expect(mediaDisplayName(file)).toBe(shown));
});
