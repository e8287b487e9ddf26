// The layer as a standalone SVG document, as the flattening loads it.
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';
import type { PlanningObject } from '../objects/types';
import { planningLayerSvg } from './layerSvg';

const { DOMParser } = new JSDOM('').window;

const objects: PlanningObject[] = [
  { id: 'a', type: 'line', color: '#ef4444', x1: 0, y1: 0, x2: 90, y2: 40, w: 4, arrow: true },
  { id: 'b', type: 'text', color: '#fff', x: 20, y: 20, text: 'A<B & "C"', size: 24, rot: 15 },
  { id: 'c', type: 'implant', kind: 'plate', color: '#22c55e', x: 60, y: 50, rot: 0, len: 80, w: 2 },
];

describe('planningLayerSvg', () => {
  it('is a well-formed SVG document of the picture size holding only the drawings', () => {
    const text = planningLayerSvg(objects, 320, 200);
    const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    const svg = doc.documentElement;
    expect(svg.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect([svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('viewBox')]).toEqual(['320', '200', '0 0 320 200']);
    expect(svg.getElementsByTagName('line').length).toBe(3);
    expect(svg.getElementsByTagName('text')[0].textContent).toBe('A<B & "C"');
    expect(svg.getElementsByTagName('circle').length).toBeGreaterThan(0);
    expect(text).not.toContain('transparent');
    expect(text).not.toContain('#38bdf8');
  });

  it('is an empty picture-sized document without objects', () => {
    const doc = new DOMParser().parseFromString(planningLayerSvg([], 10, 20), 'image/svg+xml');
    expect(doc.documentElement.childNodes).toHaveLength(0);
  });
});
