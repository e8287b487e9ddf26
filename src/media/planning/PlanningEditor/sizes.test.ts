// Sizes that follow from the picture, and the label font-size slider's range.
import { describe, expect, it } from 'vitest';
import { labelFontSizeRange, newStampLength, planningSizes, type PictureSize } from './sizes';
import { IMPLANT_STAMPS, LENGTH_KINDS, stampLengthFactor } from './tools';

describe('planningSizes', () => {
  it.each<[string, PictureSize | null, Record<string, unknown>]>([
    ['landscape 3,000 × 2,000', { w: 3000, h: 2000 }, {
      defaultStroke: 9, strokeRange: [1, 50], newLabelSize: 150, duplicateOffset: 90, stampSizeRange: [90, 3300],
      stampWeightRange: [1, 30], fontSizeRange: [45, 420], lineWeightRange: [1, 50],
    }],
    ['portrait 700 × 3,000', { w: 700, h: 3000 }, {
      defaultStroke: 9, strokeRange: [1, 50], newLabelSize: 150, duplicateOffset: 90, stampSizeRange: [21, 3300],
      stampWeightRange: [1, 30], fontSizeRange: [10.5, 98], lineWeightRange: [1, 50],
    }],
    ['small 200 × 100', { w: 200, h: 100 }, {
      defaultStroke: 2, strokeRange: [1, 8], newLabelSize: 12, duplicateOffset: 6, stampSizeRange: [20, 220],
      stampWeightRange: [1, 6], fontSizeRange: [10, 28], lineWeightRange: [1, 8], newStampWeight: 2,
    }],
    ['unknown size', null, {
      defaultStroke: 4, strokeRange: [1, 20], newLabelSize: 28, newStampWeight: null, duplicateOffset: 20,
      stampSizeRange: [20, 800], stampWeightRange: [1, 12], fontSizeRange: [12, 120], lineWeightRange: [1, 20],
    }],
  ])('%s', (_name, size, expected) => {
    const sizes = planningSizes(size);
    for (const [key, value] of Object.entries(expected)) {
      const got = sizes[key as keyof typeof sizes];
      if (Array.isArray(value)) (value as number[]).forEach((v, i) => expect((got as number[])[i]).toBeCloseTo(v));
      else if (typeof value === 'number') expect(got).toBeCloseTo(value);
      else expect(got).toBe(value);
    }
    expect(sizes.rotationRange).toEqual([-180, 180]);
  });

  it('gives stamps on a 3,000 × 2,000 picture their length and weight', () => {
    const size = { w: 3000, h: 2000 };
    expect(newStampLength('screwCortical', size)).toBeCloseTo(480);
    expect(newStampLength('nail', size)).toBeCloseTo(1200);
    expect(newStampLength('someFutureKind', size)).toBeCloseTo(720);
    expect(planningSizes(size).newStampWeight).toBeCloseTo(7.9, 1);
  });

  it("keeps the user's stroke setting over the suggested one", () => {
    expect(planningSizes({ w: 3000, h: 2000 }, 3).defaultStroke).toBe(3);
    expect(planningSizes(null, 6).defaultStroke).toBe(6);
  });

  it('knows a length factor for every stamp and reads "Length" only for the non-clamps', () => {
    expect(IMPLANT_STAMPS.map((s) => stampLengthFactor(s.kind))).toEqual([0.16, 0.16, 0.16, 0.26, 0.26, 0.4, 0.34, 0.28, 0.3, 0.32]);
    expect(stampLengthFactor('screw')).toBe(0.24);
    expect(IMPLANT_STAMPS.filter((s) => !LENGTH_KINDS.has(s.kind)).map((s) => s.kind))
      .toEqual(['clampPointed', 'clampBone', 'clampVerbrugge']);
    expect(LENGTH_KINDS.has('screw') && LENGTH_KINDS.has('plate')).toBe(true);
  });
});

describe('labelFontSizeRange', () => {
  const rangeFor = (size: PictureSize) => planningSizes(size).fontSizeRange;
  it.each<[string, [number, number], number, [number, number]]>([
    ['label inside the range', rangeFor({ w: 3000, h: 2000 }), 150, [45, 420]],
    ['new label of a portrait picture above the maximum', rangeFor({ w: 700, h: 3000 }), 150, [10.5, 150]],
    ['label shrunk below the minimum elsewhere', [45, 420], 20, [20, 420]],
    ['picture below 72 px wide: minimum above maximum', rangeFor({ w: 50, h: 40 }), 12, [10, 12]],
    ['narrow picture, label of the minimum', rangeFor({ w: 50, h: 40 }), 10, [10, 10]],
    ['size not a number', rangeFor({ w: 50, h: 40 }), Number.NaN, [10, 10]],
  ])('%s', (_name, base, current, [min, max]) => {
    const [lo, hi] = labelFontSizeRange(base, current);
    expect(lo).toBeCloseTo(min);
    expect(hi).toBeCloseTo(max);
    expect(lo).toBeLessThanOrEqual(hi);
  });
});
