// @vitest-environment jsdom
// The implants table and the technique guides over the store, with the
// implant and media actions recorded.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Implant, MediaItem } from '../../db/types';
import { click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { ImplantsTab } from './ImplantsTab';

const confirmAnswer = vi.hoisted(() => ({ value: true, asked: [] as string[] }));
vi.mock('../../platform/files', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  confirmDialog: async (message: string) => {
    confirmAnswer.asked.push(message);
    return confirmAnswer.value;
  },
}));

let calls: unknown[][];
const implant = (id: number, implant_name: string, size = '', detail = '') => ({ id, implant_name, size, detail }) as Implant;
const guide = (id: number, file_name: string, file_path = `/data/selvane_media/${file_name}`) =>
  ({ id, file_name, file_path, storage_path: null, context: 'technique_guide', procedure_id: 'tka' }) as unknown as MediaItem;

beforeEach(() => {
  calls = [];
  confirmAnswer.asked = [];
  resetStore(
    {
      selectedProcId: 'tka',
      activeSurgeonId: 'dr_ana',
      implants: [implant(1, 'Femoral component', '5', 'CR'), implant(2, 'Tibial tray', '4')],
      media: [guide(7, '12345_Knee guide.pdf'), guide(8, 'Sizing.docx', ''), guide(9, 'card.png')],
    },
    {
      addImplant: async (f: unknown) => void calls.push(['addImplant', f]),
      updateImplant: async (...a: unknown[]) => void calls.push(['updateImplant', ...a]),
      deleteImplant: async (id: number) => void calls.push(['deleteImplant', id]),
      deleteMedia: async (id: number) => void calls.push(['deleteMedia', id]),
    } as never,
  );
});
afterEach(unmountAll);

const rows = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="implant-row"]')] as HTMLElement[];
const btn = (scope: ParentNode, title: string) => scope.querySelector(`button[title="${title}"]`) as HTMLElement;
const input = (scope: ParentNode, placeholder: string) => scope.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement;
const focusOut = (el: Element, to: Element | null) => act(() => void el.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: to })));

describe('implant rows', () => {
  it('focus moving inside the row does not save; leaving the row saves the three texts as typed', () => {
    const { container } = mount(<ImplantsTab />);
    click(btn(rows(container)[0], 'Edit'));
    const name = input(rows(container)[0], 'Implant name');
    typeInto(input(rows(container)[0], 'size'), ' 6 ');
    focusOut(name, input(rows(container)[0], 'detail'));
    expect(calls).toEqual([]);
    focusOut(input(rows(container)[0], 'size'), document.body);
    expect(calls).toEqual([['updateImplant', 1, { implant_name: 'Femoral component', size: ' 6 ', detail: 'CR' }]]);
    expect(input(container, 'Implant name')).toBeNull();
  });

  it('a blank name is not saved; "✕" and Escape cancel', () => {
    const { container } = mount(<ImplantsTab />);
    click(btn(rows(container)[1], 'Edit'));
    typeInto(input(container, 'Implant name'), '   ');
    pressKey('Enter', input(container, 'Implant name'));
    click(btn(rows(container)[1], 'Edit'));
    typeInto(input(container, 'Implant name'), 'Other tray');
    click(btn(rows(container)[1], 'Cancel'));
    click(btn(rows(container)[1], 'Edit'));
    typeInto(input(container, 'Implant name'), 'Other tray');
    pressKey('Escape', input(container, 'Implant name'));
    expect(calls).toEqual([]);
  });

  it('adds only with a name (size and detail may be blank) and clears the line; deleting asks by name', async () => {
    const { container } = mount(<ImplantsTab />);
    const add = [...container.querySelectorAll('button')].find((b) => b.textContent === '+ Add Implant')!;
    typeInto(input(container, 'Size...'), '3');
    click(add);
    expect(calls).toEqual([]);
    typeInto(input(container, 'Implant name...'), 'Patella button');
    click(add);
    expect(calls).toEqual([['addImplant', { implant_name: 'Patella button', size: '3', detail: '' }]]);
    expect(input(container, 'Size...').value).toBe('');
    click(btn(rows(container)[1], 'Delete'));
    await act(async () => await Promise.resolve());
    expect(confirmAnswer.asked).toEqual(['Delete implant "Tibial tray"?']);
    expect(calls.at(-1)).toEqual(['deleteImplant', 2]);
  });
});

describe('technique guides', () => {
  const lines = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="guide"]')] as HTMLElement[];

  it('lists display names; only a PDF or Word guide with a local path has a name link; "↗ Preview" opens each by kind', () => {
    const { container } = mount(<ImplantsTab />);
    expect(lines(container).map((l) => l.querySelector('.guide-name')!.textContent)).toEqual(['Knee guide.pdf', 'Sizing.docx', 'card.png']);
    expect(lines(container).map((l) => !!l.querySelector('button.guide-name'))).toEqual([true, false, false]);

    click(lines(container)[0].querySelector('button.guide-name')!);
    const body = () => document.querySelector('.guide-preview-body') as HTMLElement;
    expect(body().dataset.kind).toBe('pdf');
    expect(document.querySelector('.guide-preview-name')?.textContent).toBe('Knee guide.pdf');
    click(document.querySelector('.guide-preview-backdrop')!);
    expect(body()).toBeNull();

    click(btn(lines(container)[1], 'Preview'));
    expect(body().dataset.kind).toBe('word');
    click(document.querySelector('.guide-preview button[aria-label="Close"]')!);
    click(btn(lines(container)[2], 'Preview'));
    expect(body().dataset.kind).toBe('image');
  });

  it('an unknown kind offers "⬇ Download to Open"; removing asks by display name', async () => {
    resetStore({ selectedProcId: 'tka', media: [guide(4, '99_notes.txt')] }, { deleteMedia: async (id: number) => void calls.push(['deleteMedia', id]) } as never);
    const { container } = mount(<ImplantsTab />);
    click(btn(lines(container)[0], 'Preview'));
    expect(document.querySelector('.guide-preview-other')?.textContent).toContain('Preview not available');
    expect(document.querySelector('.guide-preview-other button')?.textContent).toBe('⬇ Download to Open');
    click(document.querySelector('.guide-preview button[aria-label="Close"]')!);
    click(btn(lines(container)[0], 'Remove'));
    await act(async () => await Promise.resolve());
    expect(confirmAnswer.asked).toEqual(['Delete "notes.txt"?']);
    expect(calls).toEqual([['deleteMedia', 4]]);
  });
});
