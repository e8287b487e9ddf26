import { describe, expect, it } from 'vitest';
import { movedItem, typedStepTarget } from './stepOrder';

describe('a typed step position', () => {
  // four steps; the row typed in is the third (index 2)
  it.each([
    ['1', 0],
    ['0', 0],
    ['-3', 0],
    ['9', 3],
    ['4', 3],
    [' 2 ', 1],
    ['3', null],
    ['ab', null],
    ['', null],
  ])('%j moves to %s', (typed, to) => {
    expect(typedStepTarget(typed, 2, 4)).toBe(to);
  });
  it('count + 5 goes to the last place', () => expect(typedStepTarget(String(4 + 5), 0, 4)).toBe(3));
});

describe('moving an item', () => {
  it.each([
    [0, 2, ['b', 'c', 'a', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [1, 1, ['a', 'b', 'c', 'd']],
  ])('%i to %i', (from, to, expected) => {
    expect(movedItem(['a', 'b', 'c', 'd'], from, to)).toEqual(expected);
  });
});
