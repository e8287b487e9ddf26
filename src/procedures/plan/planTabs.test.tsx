// @vitest-environment jsdom
// The pearls and post-op tabs over the store, with the preference writes
// recorded: what each gesture saves.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Pearl, ProcedureOverride } from '../../db/types';
import { click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { useStore } from '../../store';
import { PearlsTab } from './PearlsTab';
import { PostOpTab } from './PostOpTab';
import { XraysTab } from './XraysTab';

const confirmAnswer = vi.hoisted(() => ({ value: true, asked: [] as string[] }));
vi.mock('../../platform/files', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  confirmDialog: async (message: string) => {
    confirmAnswer.asked.push(message);
    return confirmAnswer.value;
  },
}));

let saved: [string, unknown][];
const override = (fields: Partial<ProcedureOverride>) => ({ procedure_id: 'tka', surgeon_id: 'dr_ana', pearls: [], postop: {}, custom_cpt: [], ...fields }) as ProcedureOverride;

function setup(fields: Partial<ProcedureOverride>) {
  saved = [];
  resetStore({ selectedProcId: 'tka', activeSurgeonId: 'dr_ana', override: override(fields) }, {
    saveOverrideField: async (f: string, v: unknown) => {
      saved.push([f, v]);
      useStore.setState((s) => ({ override: { ...s.override!, [f]: v } }));
    },
  } as never);
}
beforeEach(() => {
  confirmAnswer.value = true;
  confirmAnswer.asked = [];
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

const flush = () => act(async () => await Promise.resolve());
const boxes = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="pearl"]')] as HTMLElement[];
const btn = (scope: HTMLElement, title: string) => scope.querySelector(`button[title="${title}"]`) as HTMLElement;
const focusOut = (el: Element, to: Element | null = null) =>
  act(() => void el.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: to })));

describe('pearls', () => {
  const two: Pearl[] = [
    { type: 'pearl', text: 'Same tip' },
    { type: 'pearl', text: 'Same tip' },
  ];

  it('deleting the first of two identical pearls removes only that position, after asking', async () => {
    setup({ pearls: [...two, { type: 'pitfall', text: 'Watch the nerve' }] });
    const { container } = mount(<PearlsTab />);
    click(btn(boxes(container)[0], 'Delete'));
    await flush();
    expect(saved).toEqual([['pearls', [two[1], { type: 'pitfall', text: 'Watch the nerve' }]]]);
    click(btn(boxes(container)[1], 'Delete'));
    await flush();
    expect(confirmAnswer.asked).toEqual(['Delete this pearl?', 'Delete this pitfall?']);
  });

  it('a blank edit keeps the pearl; a type change alone changes the box; Enter saves, Shift+Enter does not', () => {
    setup({ pearls: [{ type: 'pearl', text: 'Irrigate' }] });
    const { container } = mount(<PearlsTab />);
    click(btn(boxes(container)[0], 'Edit'));
    const area = () => container.querySelector('textarea') as HTMLTextAreaElement;
    typeInto(area(), '   ');
    click(btn(boxes(container)[0], 'Save'));
    expect(saved).toEqual([]);
    expect(boxes(container)[0].textContent).toContain('Irrigate');

    click(btn(boxes(container)[0], 'Edit'));
    pressKey('Enter', area()); // unchanged text saves the same pearl again
    saved = [];
    click(btn(boxes(container)[0], 'Edit'));
    const kind = container.querySelector('select[aria-label="Kind"]') as HTMLSelectElement;
    act(() => {
      kind.value = 'pitfall';
      kind.dispatchEvent(new Event('change', { bubbles: true }));
    });
    act(() => void area().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true })));
    expect(saved).toEqual([]);
    pressKey('Enter', area());
    expect(saved).toEqual([['pearls', [{ type: 'pitfall', text: 'Irrigate' }]]]);
    expect(boxes(container)[0].className).toContain('pitfall');
  });

  it('moving between the controls of the box does not save; leaving it does; Escape cancels', () => {
    setup({ pearls: [{ type: 'pearl', text: 'Irrigate' }] });
    const { container } = mount(<PearlsTab />);
    click(btn(boxes(container)[0], 'Edit'));
    const area = container.querySelector('textarea') as HTMLTextAreaElement;
    typeInto(area, 'Irrigate well');
    focusOut(area, container.querySelector('select[aria-label="Kind"]'));
    expect(saved).toEqual([]);
    focusOut(area, document.body);
    expect(saved).toEqual([['pearls', [{ type: 'pearl', text: 'Irrigate well' }]]]);
    click(btn(boxes(container)[0], 'Edit'));
    typeInto(container.querySelector('textarea')!, 'Changed');
    pressKey('Escape', container.querySelector('textarea')!);
    expect(saved).toHaveLength(1);
  });

  it('the add line appends the trimmed text, clears the input and keeps the chosen type', () => {
    setup({ pearls: [] });
    const { container } = mount(<PearlsTab />);
    const kind = container.querySelector('select[aria-label="New entry kind"]') as HTMLSelectElement;
    act(() => {
      kind.value = 'pitfall';
      kind.dispatchEvent(new Event('change', { bubbles: true }));
    });
    const input = container.querySelector('input[placeholder="Add pearl or pitfall..."]') as HTMLInputElement;
    typeInto(input, '  Avoid varus  ');
    pressKey('Enter', input);
    expect(input.value).toBe('');
    typeInto(input, '   ');
    click([...container.querySelectorAll('button')].find((b) => b.textContent === '+ Add')!);
    expect(saved).toEqual([['pearls', [{ type: 'pitfall', text: 'Avoid varus' }]]]);
    expect(kind.value).toBe('pitfall');
  });
});

describe('post-op plan', () => {
  it('typing patches the whole plan (keys outside the eight kept); every leave saves and shows "✓ Saved" for 1,500 ms', () => {
    vi.useFakeTimers();
    setup({ postop: { Sling: '6 weeks', PT: 'Start day 1' } });
    const { container } = mount(<PostOpTab />);
    const field = (label: string) => [...container.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector('input')!;
    typeInto(field('Brace'), 'Hinged');
    expect(useStore.getState().override?.postop).toEqual({ Sling: '6 weeks', PT: 'Start day 1', brace: 'Hinged' });
    expect(useStore.getState().isDirty).toBe(true);
    expect(saved).toEqual([]);
    focusOut(field('Brace'));
    expect(saved).toEqual([['postop', { Sling: '6 weeks', PT: 'Start day 1', brace: 'Hinged' }]]);
    expect(container.querySelector('.postop-saved')?.textContent).toBe('✓ Saved');
    act(() => void vi.advanceTimersByTime(1499));
    expect(container.querySelector('.postop-saved')?.textContent).toBe('✓ Saved');
    act(() => void vi.advanceTimersByTime(1));
    expect(container.querySelector('.postop-saved')?.textContent).toBe('');

    // Leaving without typing still saves; the notes area is the key "notes".
    focusOut(field('Physical Therapy'));
    const notes = container.querySelector('textarea[aria-label="Notes"]') as HTMLTextAreaElement;
    typeInto(notes, 'See protocol');
    focusOut(notes);
    expect(saved.slice(1)).toEqual([
      ['postop', { Sling: '6 weeks', PT: 'Start day 1', brace: 'Hinged' }],
      ['postop', { Sling: '6 weeks', PT: 'Start day 1', brace: 'Hinged', notes: 'See protocol' }],
    ]);
    expect(field('Physical Therapy').value).toBe('Start day 1');
  });
});

describe('galleries of the tabs', () => {
  it.each([
    ['Post-Op', <PostOpTab key="p" />, ['Post-Op Protocols']],
    ['X-Rays', <XraysTab key="x" />, ['Preoperative X-Rays', 'Intraoperative Fluoroscopy', 'Postoperative X-Rays']],
  ])('%s shows its galleries', (_, ui, labels) => {
    setup({});
    const { container } = mount(ui);
    expect([...container.querySelectorAll('section.media-gallery')].map((s) => s.getAttribute('aria-label'))).toEqual(labels);
  });
});
