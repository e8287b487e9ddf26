// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Instrument } from '../../db/types';
import { click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { CaseCartTab, categoryLabel } from './CaseCartTab';

let calls: unknown[][];
const inst = (id: number, name: string, category: string | null = null, is_custom = 0) => ({ id, name, category, is_custom }) as Instrument;

beforeEach(() => {
  calls = [];
  resetStore({ selectedProcId: 'tka', activeSurgeonId: 'dr_ana', instruments: [inst(1, 'Oscillating Saw', 'power_tools'), inst(2, 'Bone Hook', null, 1)] }, {
    updateInstrument: async (...a: unknown[]) => void calls.push(['updateInstrument', ...a]),
    addInstrument: async (n: string) => void calls.push(['addInstrument', n]),
  } as never);
});
afterEach(unmountAll);

describe('category labels', () => {
  it.each([
    ['power_tools', 'Power Tools'],
    ['bone saw_blades', 'Bone Saw Blades'],
    ['', ''],
    [null, ''],
  ])('%j → %j', (raw, shown) => expect(categoryLabel(raw)).toBe(shown));
});

describe('cart rows', () => {
  const rows = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="cart-row"]')] as HTMLElement[];
  const btn = (row: HTMLElement, title: string) => row.querySelector(`button[title="${title}"]`) as HTMLElement;

  it('shows the category and the custom tag', () => {
    const { container } = mount(<CaseCartTab />);
    expect(rows(container).map((r) => r.textContent)).toEqual([expect.stringContaining('Power Tools'), expect.stringContaining('custom')]);
  });

  it('"✕" after typing keeps the name (the leave does not save first); leaving saves; blanks change nothing', () => {
    const { container } = mount(<CaseCartTab />);
    click(btn(rows(container)[0], 'Edit'));
    const input = () => container.querySelector('input[aria-label="Instrument name"]') as HTMLInputElement;
    typeInto(input(), 'Sagittal Saw');
    const field = input();
    click(btn(rows(container)[0], 'Cancel'));
    act(() => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(calls).toEqual([]);
    expect(input()).toBeNull();

    click(btn(rows(container)[1], 'Edit'));
    typeInto(input(), ' Bone Hook, large ');
    act(() => input().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(calls).toEqual([['updateInstrument', 2, { name: 'Bone Hook, large' }]]);

    calls = [];
    click(btn(rows(container)[1], 'Edit'));
    typeInto(input(), '   ');
    click(btn(rows(container)[1], 'Save'));
    expect(calls).toEqual([]);
  });
});
