// @vitest-environment jsdom
// The two export dialogs over the store, their reads and saves replaced by
// recorders: which sections are passed, the file names, the button labels
// and their timing, and what a failure leaves.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, click, mount, mouseDown, unmountAll } from '../ui/testing/dom';
import { resetStore } from '../ui/testing/store';
import type { Surgeon } from '../db/types';
import type { AppState } from '../store';

const calls = vi.hoisted(() => ({ reads: [] as unknown[][], saves: [] as [string, string][], fail: null as Error | null, saved: true }));
vi.mock('./wordExport/exportWord', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  readWordExportInput: async (...args: unknown[]) => {
    calls.reads.push(args);
    if (calls.fail) throw calls.fail;
    return { procedure: args[0], surgeon: args[1], shared: null, override: {}, steps: [], instruments: [], implants: [], images: [] };
  },
}));
vi.mock('./wordExport/save', () => ({ saveWordDocument: async (html: string, name: string) => (calls.saves.push([html, name]), calls.saved) }));
vi.mock('./orChecklist/exportChecklist', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  readOrChecklistInput: async (...args: unknown[]) => {
    calls.reads.push(args);
    if (calls.fail) throw calls.fail;
    return { procedure: args[0], surgeon: args[1], override: null, steps: [], implants: [] };
  },
}));
vi.mock('./orChecklist/save', () => ({ saveOrPrintHtml: async (html: string, name: string) => (calls.saves.push([html, name]), calls.saved) }));

const { WordExportDialog } = await import('./wordExport/WordExportDialog');
const { OrChecklistDialog } = await import('./orChecklist/OrChecklistDialog');

const surgeon = (id: string, name: string, specialties: string[] = []) => ({ id, name, subspecialty_ids: specialties, primary_specialty_id: null }) as unknown as Surgeon;
const proc = (id: string, name: string, sub: string) => ({ id, name, subspecialty_id: sub }) as AppState['procedures'][number];

let closed = 0;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  closed = 0;
  Object.assign(calls, { reads: [], saves: [], fail: null, saved: true });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  resetStore({
    procedures: [proc('tka', 'Total Knee (L)', 'knee'), proc('tha', 'Total Hip', 'hip')],
    surgeons: [surgeon('dr_ana', 'Dr. Ana', ['knee']), surgeon('dr_bo', 'Dr Bo')],
  });
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const pick = (field: string, option: string) => {
  click(byRole('combobox', field));
  mouseDown(byRole('option', option));
};
const mainButton = () => document.querySelector<HTMLButtonElement>('footer .btn-primary')!;
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

describe('the Word export dialog', () => {
  it('a surgeon narrows the procedures and clears one outside his specialties', () => {
    mount(<WordExportDialog onClose={() => closed++} />);
    pick('Procedure Template', 'Total Hip');
    pick('Surgeon', 'Dr. Ana');
    expect(byRole('combobox', 'Procedure Template').textContent).toContain('— Select a procedure —');
    expect(document.body.textContent).toContain("(1 in surgeon's specialty)");
    click(byRole('combobox', 'Procedure Template'));
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['Total Knee (L)']);
    expect(mainButton().disabled).toBe(true);
  });

  it('exports the ticked sections under the file name, reads "✓ Exported!" for 3,000 ms and stays open', async () => {
    mount(<WordExportDialog onClose={() => closed++} />);
    pick('Surgeon', 'Dr. Ana');
    pick('Procedure Template', 'Total Knee (L)');
    click(byRole('button', 'Clear All'));
    click(document.querySelectorAll<HTMLInputElement>('input[type=checkbox]')[2]);
    click(mainButton());
    expect(mainButton().textContent).toBe('Exporting…');
    expect(mainButton().disabled).toBe(true);
    await settle();
    const [procedure, chosenSurgeon, ticked] = calls.reads[0] as [{ id: string }, { id: string }, Set<string>];
    expect([procedure.id, chosenSurgeon.id, [...ticked]]).toEqual(['tka', 'dr_ana', ['steps']]);
    expect(calls.saves.map(([, name]) => name)).toEqual(['Selvane_Total_Knee__L__Dr__Ana.doc']);
    expect(mainButton().textContent).toBe('✓ Exported!');
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_999)));
    expect(mainButton().textContent).toBe('✓ Exported!');
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(mainButton().textContent).toBe('↓ Export Word Document');
    expect(closed).toBe(0);
  });

  it('a cancelled save shows no "✓ Exported!"; a failure is logged and the button comes back', async () => {
    mount(<WordExportDialog onClose={() => closed++} />);
    pick('Procedure Template', 'Total Hip');
    calls.saved = false;
    click(mainButton());
    await settle();
    expect(calls.saves.map(([, name]) => name)).toEqual(['Selvane_Total_Hip.doc']);
    expect(mainButton().textContent).toBe('↓ Export Word Document');
    calls.fail = new Error('disk gone');
    click(mainButton());
    await settle();
    expect(console.error).toHaveBeenCalledWith('[Selvane] Export error:', 'disk gone');
    expect(mainButton().textContent).toBe('↓ Export Word Document');
    expect(mainButton().disabled).toBe(false);
  });
});

describe('the OR checklist dialog', () => {
  it('generates under the file name and closes; without a procedure the button is disabled', async () => {
    mount(<OrChecklistDialog onClose={() => closed++} />);
    expect(mainButton().textContent).toBe('Generate & Print');
    expect(mainButton().disabled).toBe(true);
    pick('Procedure', 'Total Knee (L)');
    click(mainButton());
    expect(mainButton().textContent).toBe('Generating…');
    await settle();
    expect(calls.reads[0][1]).toBeNull();
    expect(calls.saves[0][0]).toContain('No surgeon selected');
    expect(calls.saves.map(([, name]) => name)).toEqual(['OR_Checklist_Total_Knee__L_.html']);
    expect(closed).toBe(1);
  });

  it('a failure is logged and leaves the dialog open', async () => {
    calls.fail = new Error('vault closed');
    mount(<OrChecklistDialog onClose={() => closed++} />);
    pick('Procedure', 'Total Hip');
    click(mainButton());
    await settle();
    expect(console.error).toHaveBeenCalledWith('[Selvane] Print checklist failed:', 'vault closed');
    expect(closed).toBe(0);
    expect(mainButton().textContent).toBe('Generate & Print');
  });

  it('Escape, the backdrop and "Cancel" close it', () => {
    mount(<OrChecklistDialog onClose={() => closed++} />);
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    mouseDown(document.querySelector('.export-dialog-backdrop')!);
    click(byRole('button', 'Cancel'));
    expect(closed).toBe(3);
  });
});
