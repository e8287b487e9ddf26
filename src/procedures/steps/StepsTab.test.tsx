// @vitest-environment jsdom
// The step rows and the operative note over the store, with its step and
// preference actions recorded: what each gesture asks the store for.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcedureStep } from '../../db/types';
import { click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { OperativeNote } from './OperativeNote';
import { StepsTab } from './StepsTab';

let calls: unknown[][];
const step = (id: number, text: string, extra: Partial<ProcedureStep> = {}) =>
  ({ id, step_number: id, step_text: text, is_critical: 0, is_highlighted: 0, comment: '', ...extra }) as ProcedureStep;

beforeEach(() => {
  calls = [];
  resetStore(
    { selectedProcId: 'tka', activeSurgeonId: 'dr_ana', steps: [step(1, 'Incision'), step(2, 'Exposure', { is_critical: 1, is_highlighted: 1 }), step(3, 'Closure')] },
    {
      updateStep: async (...a: unknown[]) => void calls.push(['updateStep', ...a]),
      reorderSteps: async (list: ProcedureStep[]) => void calls.push(['reorderSteps', list.map((s) => s.step_text)]),
      deleteStep: async (i: number) => void calls.push(['deleteStep', i]),
      addStep: async (t: string) => void calls.push(['addStep', t]),
      saveOverrideField: async (f: string, v: unknown) => void calls.push(['saveOverrideField', f, v]),
    } as never,
  );
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

const rows = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="step-row"]')] as HTMLElement[];
const inRow = (row: HTMLElement, title: string) => row.querySelector(`button[title="${title}"]`) as HTMLElement;

describe('step rows', () => {
  it('"✕" after typing keeps the old text; "✓" saves the trimmed text once; blanks keep the old text', () => {
    const { container } = mount(<StepsTab />);
    click(inRow(rows(container)[0], 'Edit'));
    const input = container.querySelector('input[aria-label="Step text"]') as HTMLInputElement;
    typeInto(input, 'Changed');
    click(inRow(rows(container)[0], 'Cancel'));
    act(() => input.blur());
    expect(calls).toEqual([]);

    click(inRow(rows(container)[0], 'Edit'));
    const again = container.querySelector('input[aria-label="Step text"]') as HTMLInputElement;
    typeInto(again, '  Skin incision ');
    click(inRow(rows(container)[0], 'Save'));
    expect(calls).toEqual([['updateStep', 0, { step_text: 'Skin incision' }]]);

    calls = [];
    click(inRow(rows(container)[0], 'Edit'));
    typeInto(container.querySelector('input[aria-label="Step text"]') as HTMLInputElement, '   ');
    click(inRow(rows(container)[0], 'Save'));
    expect(calls).toEqual([]);
  });

  it('highlight off clears critical too; on sets both', () => {
    const { container } = mount(<StepsTab />);
    click(inRow(rows(container)[1], 'Remove highlight'));
    click(inRow(rows(container)[0], 'Highlight step'));
    expect(calls).toEqual([
      ['updateStep', 1, { is_highlighted: 0, is_critical: 0 }],
      ['updateStep', 0, { is_highlighted: 1, is_critical: 1 }],
    ]);
  });

  it.each([
    ['0', ['Closure', 'Incision', 'Exposure']],
    ['9', null],
    ['ab', null],
    ['1', ['Closure', 'Incision', 'Exposure']],
  ])('typing %j in the last row\'s position', (typed, order) => {
    const { container } = mount(<StepsTab />);
    const field = container.querySelector('input[aria-label="Position of step 3"]') as HTMLInputElement;
    typeInto(field, typed);
    act(() => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(calls).toEqual(order ? [['reorderSteps', order]] : []);
    if (!order) expect(field.value).toBe('3');
  });

  it('one note editor at a time; a note saved empty is sent as an empty comment', () => {
    const { container } = mount(<StepsTab />);
    click(inRow(rows(container)[0], 'Add comment'));
    click(inRow(rows(container)[1], 'Add comment'));
    expect(container.querySelectorAll('.step-note-editor')).toHaveLength(1);
    click([...container.querySelectorAll('.step-note-editor button')].find((b) => b.textContent === 'Save')!);
    expect(calls).toEqual([['updateStep', 1, { comment: '' }]]);
  });
});

describe('the operative note', () => {
  it('leaving without a change saves nothing; with a change saves once and shows "✓ Saved" for 2,000 ms', () => {
    vi.useFakeTimers();
    resetStore({ selectedProcId: 'tka', override: { operative_note: 'Line one\nLine two' } as never }, {
      saveOverrideField: async (f: string, v: unknown) => void calls.push([f, v]),
    } as never);
    const { container } = mount(<OperativeNote />);
    click([...container.querySelectorAll('button')].find((b) => b.textContent?.includes('Edit Note'))!);
    const area = container.querySelector('textarea')!;
    act(() => area.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(calls).toEqual([]);
    expect(container.textContent).not.toContain('✓ Saved');
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    act(() => {
      setValue.call(area, 'Line one\nLine two\nLine three');
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => area.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(calls).toEqual([['operative_note', 'Line one\nLine two\nLine three']]);
    expect(container.textContent).toContain('✓ Saved');
    act(() => void vi.advanceTimersByTime(1999));
    expect(container.textContent).toContain('✓ Saved');
    act(() => void vi.advanceTimersByTime(1));
    expect(container.textContent).not.toContain('✓ Saved');
  });
});
