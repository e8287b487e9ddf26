// @vitest-environment jsdom
// The wizard's steps over the store, the template's reads and the copy
// replaced by recorders: the source fields, loading and its failure, the
// cards, Back, applying and its failure, the summary.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, byText, click, mount, mouseDown, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import type { ProcedureStep, Surgeon } from '../../db/types';
import type { AppState } from '../../store';
import type { BorrowSource } from './sections';

const reads = vi.hoisted(() => ({ next: [] as Promise<unknown>[], calls: [] as string[][] }));
const applies = vi.hoisted(() => ({ result: null as Promise<string[]> | null, calls: [] as unknown[][] }));
vi.mock('./borrow', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  readBorrowSource: (procId: string, surgeonId: string) => {
    reads.calls.push([procId, surgeonId]);
    return reads.next.shift() ?? Promise.reject(new Error('no read queued'));
  },
  applyBorrow: (...args: unknown[]) => {
    applies.calls.push(args);
    return applies.result ?? Promise.resolve(['2 steps']);
  },
}));

const { BorrowTemplateWizard } = await import('./BorrowTemplateWizard');

const surgeon = (id: string, name: string, specialties: string[] = [], primary: string | null = null) =>
  ({ id, name, role: 'surgeon', subspecialty_ids: specialties, primary_specialty_id: primary }) as Surgeon;
const proc = (id: string, name: string, sub: string) => ({ id, name, subspecialty_id: sub }) as AppState['procedures'][number];
const SOURCE: BorrowSource = {
  override: { draping: 'Bo drape' },
  steps: [{ step_text: 'Bo one' }, { step_text: 'Bo two' }] as ProcedureStep[],
  instruments: [],
  implants: [],
  media: [],
};

let closed = 0;
const onClose = () => void closed++;
const loadMedia = vi.fn(async () => undefined);

beforeEach(() => {
  closed = 0;
  reads.next = [];
  reads.calls = [];
  applies.result = null;
  applies.calls = [];
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  resetStore(
    {
      subspecialties: [
        { id: 'knee', name: 'Knee', sort_order: 0 },
        { id: 'hip', name: 'Hip', sort_order: 1 },
      ],
      procedures: [proc('tka', 'Total Knee', 'knee'), proc('uka', 'Partial Knee', 'knee'), proc('tha', 'Total Hip', 'hip')],
      surgeons: [surgeon('dr_ana', 'Dr Ana'), surgeon('dr_bo', 'Dr Bo', ['knee'], 'knee'), surgeon('dr_cy', 'Dr Cy')],
      selectedProcId: 'tka',
      activeSurgeonId: 'dr_ana',
    },
    { loadMedia },
  );
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

const field = (name: string) => byRole('combobox', name);
const pick = (name: string, option: string) => {
  click(field(name));
  mouseDown(byRole('option', option));
};
const button = (name: string) => byRole('button', name) as HTMLButtonElement;
const settle = () => act(async () => void (await Promise.resolve()));

describe('the source step', () => {
  it('with no other surgeon: "— no other surgeons", an empty list and Continue disabled', () => {
    resetStore({ surgeons: [surgeon('dr_ana', 'Dr Ana')], procedures: [proc('tka', 'Total Knee', 'knee')], selectedProcId: 'tka', activeSurgeonId: 'dr_ana' });
    mount(<BorrowTemplateWizard onClose={onClose} />);
    expect(byText('— no other surgeons')).toBeTruthy();
    click(field('Surgeon'));
    expect(allByRole('option')).toHaveLength(0);
    expect(button('Continue →').disabled).toBe(true);
  });

  it('other surgeons with their primary specialty; the procedure field waits for one and follows his specialties', () => {
    mount(<BorrowTemplateWizard onClose={onClose} />);
    expect(byText('Into: Dr Ana · Total Knee')).toBeTruthy();
    expect(field('Procedure').textContent).toContain('— Select a surgeon first —');
    expect(field('Procedure').getAttribute('aria-disabled')).toBe('true');
    click(field('Surgeon'));
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['Dr Bo — Knee', 'Dr Cy']);
    mouseDown(byRole('option', 'Dr Cy'));
    // Dr Cy has no specialties: every procedure, no note.
    click(field('Procedure'));
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['Total Knee', 'Partial Knee', 'Total Hip']);
    mouseDown(byRole('option', 'Total Hip'));
    expect(document.body.textContent).not.toContain("in surgeon's specialty");
    // Dr Bo's specialties leave the hip out: the choice goes, the note shows.
    pick('Surgeon', 'Dr Bo — Knee');
    expect(field('Procedure').textContent).toContain('— Select a procedure —');
    expect(byText("(2 in surgeon's specialty)")).toBeTruthy();
    expect(button('Continue →').disabled).toBe(true);
    pick('Procedure', 'Partial Knee');
    expect(button('Continue →').disabled).toBe(false);
  });
});

describe('the sections step', () => {
  async function toSections(read: Promise<unknown>) {
    reads.next.push(read);
    mount(<BorrowTemplateWizard onClose={onClose} />);
    pick('Surgeon', 'Dr Bo — Knee');
    pick('Procedure', 'Partial Knee');
    click(button('Continue →'));
    await settle();
  }

  it('shows the loading line without "Import Selected →", then the cards: those with data chosen, the others dimmed and fixed', async () => {
    let answer!: (s: BorrowSource) => void;
    await toSections(new Promise((r) => (answer = r)));
    expect(reads.calls).toEqual([['uka', 'dr_bo']]);
    expect(byText('Loading Dr Bo · Partial Knee…')).toBeTruthy();
    expect(allByRole('button', 'Import Selected →')).toHaveLength(0);
    await act(async () => answer(SOURCE));
    const cards = allByRole('checkbox');
    expect(cards.map((c) => [c.getAttribute('aria-label'), c.getAttribute('aria-checked')])).toEqual([
      ['Patient Setup / Positioning (incl. tourniquet & position)', 'false'],
      ['Draping', 'true'],
      ['Surgical Steps', 'true'],
      ['Instruments', 'false'],
      ['Implants', 'false'],
      ['Post-Op Plan', 'false'],
      ['Pearls & Pitfalls', 'false'],
      ['Notes / Operative Note', 'false'],
      ['Photos / Media', 'false'],
    ]);
    expect(byText('Select which sections to copy into Dr Ana · Total Knee:')).toBeTruthy();
    expect(cards[0].textContent).toContain('No data for this section');
    click(cards[0]);
    expect(cards[0].getAttribute('aria-checked')).toBe('false');
    click(cards[1]);
    click(cards[2]);
    expect(button('Import Selected →').disabled).toBe(true);
    click(cards[2]);
    expect(button('Import Selected →').disabled).toBe(false);
  });

  it('a failed read keeps the loading line; "← Back" returns to the fields, and a late answer is dropped', async () => {
    await toSections(Promise.reject(new Error('vault closed')));
    expect(byText('Loading Dr Bo · Partial Knee…')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('[BorrowTemplate]', 'reading the template failed:', 'vault closed');
    click(button('← Back'));
    expect(field('Procedure').textContent).toContain('Partial Knee');

    let late!: (s: BorrowSource) => void;
    reads.next.push(new Promise((r) => (late = r)));
    click(button('Continue →'));
    click(button('← Back'));
    await act(async () => late(SOURCE));
    expect(allByRole('checkbox')).toHaveLength(0);
    expect(byText('Choose the surgeon and procedure to borrow from.')).toBeTruthy();
  });

  it('importing shows "Applying preferences…", then the summary; "Done" closes', async () => {
    await toSections(Promise.resolve(SOURCE));
    let finish!: (names: string[]) => void;
    applies.result = new Promise((r) => (finish = r));
    click(button('Import Selected →'));
    expect(byText('Applying preferences…')).toBeTruthy();
    expect(allByRole('button', 'Cancel')).toHaveLength(0);
    const [source, chosen, target] = applies.calls[0] as [BorrowSource, Set<string>, unknown];
    expect(source).toBe(SOURCE);
    expect([...chosen].sort()).toEqual(['draping', 'steps']);
    expect(target).toEqual({ procId: 'tka', surgeonId: 'dr_ana', userId: null });
    await act(async () => finish(['Draping', '2 steps']));
    expect(byText('Preferences Copied!')).toBeTruthy();
    expect(byText('From Dr Bo · Partial Knee')).toBeTruthy();
    expect(byText('Imported: Draping · 2 steps')).toBeTruthy();
    expect(loadMedia).not.toHaveBeenCalled();
    click(button('Done'));
    expect(closed).toBe(1);
  });

  it('a failure while applying is logged and leaves the sections step', async () => {
    await toSections(Promise.resolve(SOURCE));
    applies.result = Promise.reject(new Error('read-only'));
    click(button('Import Selected →'));
    await settle();
    expect(console.error).toHaveBeenCalledWith('[BorrowTemplate]', 'copying the template failed:', 'read-only');
    expect(allByRole('checkbox')).toHaveLength(9);
    expect(button('Import Selected →').disabled).toBe(false);
  });

  it('a backdrop press, "✕" and Escape close it', async () => {
    mount(<BorrowTemplateWizard onClose={onClose} />);
    mouseDown(document.querySelector('.borrow-backdrop')!);
    click(button('Close'));
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(closed).toBe(3);
  });
});
