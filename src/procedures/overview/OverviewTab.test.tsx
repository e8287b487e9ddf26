// @vitest-environment jsdom
// The Overview board over the store: the cards' texts, the CPT card's
// custom codes and copy mark, the stored card sizes and the picture preview.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Instrument, ProcedureOverride, ProcedureStep } from '../../db/types';
import { click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { procedure, resetStore } from '../../ui/testing/store';
import { useStore } from '../../store';
import { COPIED_SHOWN_MS } from './CptCodesCard';
import { cardSizeKey } from './layout';
import { OverviewTab } from './OverviewTab';

const confirmAnswer = vi.hoisted(() => ({ value: true, asked: [] as string[] }));
vi.mock('../../platform/files', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  confirmDialog: async (message: string) => {
    confirmAnswer.asked.push(message);
    return confirmAnswer.value;
  },
}));
vi.mock('../../db/repositories', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  getMediaForProcedure: async () => [],
}));

// jsdom has no layout: give the grid a width so the cards are drawn.
Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 932 });

let saved: [string, unknown][];
const override = (fields: Partial<ProcedureOverride> = {}) =>
  ({ procedure_id: 'tka', surgeon_id: 'dr_ana', pearls: [], postop: {}, custom_cpt: [], ...fields }) as ProcedureOverride;

function setup(fields: Partial<ProcedureOverride> = {}, extra: Record<string, unknown> = {}) {
  saved = [];
  resetStore(
    { selectedProcId: 'tka', activeSurgeonId: 'dr_ana', procedures: [{ ...procedure('tka', 'Total Knee'), cpt_codes: '[]' }], override: override(fields), ...extra },
    {
      saveOverrideField: async (f: string, v: unknown) => {
        saved.push([f, v]);
        useStore.setState((s) => ({ override: { ...s.override!, [f]: v } }));
      },
    } as never,
  );
}
beforeEach(() => {
  localStorage.clear();
  confirmAnswer.asked = [];
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

const card = (title: string) => [...document.querySelectorAll<HTMLElement>('[data-card]')].find((c) => c.dataset.card === title)!;
const body = (title: string) => card(title).querySelector('.overview-card-body')!.textContent;

describe('cards', () => {
  it('empty texts of a surgeon with nothing yet, and no "No post-op plan added." when the plan has keys with empty values', () => {
    setup();
    mount(<OverviewTab />);
    expect([...document.querySelectorAll('[data-card]')].map((c) => c.getAttribute('data-card'))).toEqual([
      'Procedure',
      'Case Cart',
      'Positioning',
      'Procedural Images',
      'Pearls & Pitfalls',
      'Post-Op Plan',
      'CPT Codes',
    ]);
    expect(body('Procedure')).toBe('No steps added yet.');
    expect(body('Case Cart')).toBe('No instruments added.');
    expect(body('Pearls & Pitfalls')).toBe('No pearls added yet.');
    expect(body('Post-Op Plan')).toBe('No post-op plan added.');
    expect(body('Procedural Images')).toBe('No procedural images uploaded yet.');
    expect(body('Positioning')).toBe('No TourniquetDrapingNo draping details added.');
    unmountAll();
    setup({ postop: { PT: '', brace: '' } });
    mount(<OverviewTab />);
    expect(body('Post-Op Plan')).toBe('');
  });

  it('steps without tags (critical ones bold), the first six instruments, the position and its "View more..." tab', () => {
    const steps = [
      { step_text: '<b>Incision</b>', is_critical: 0 },
      { step_text: 'Cut <i>tibia</i>', is_critical: 1 },
    ] as ProcedureStep[];
    const instruments = Array.from({ length: 8 }, (_, i) => ({ id: i + 1, name: `Tool ${i + 1}` }) as Instrument);
    setup({ selected_position: 'Supine', tourniquet: 1, setup: '<p>Bump under hip</p>', postop: { PT: '', pt: 'Daily' } }, { steps, instruments });
    mount(<OverviewTab />);
    expect([...card('Procedure').querySelectorAll('li')].map((l) => [l.textContent, l.className])).toEqual([
      ['1. Incision', ''],
      ['2. Cut tibia', 'critical'],
    ]);
    expect(card('Case Cart').querySelectorAll('li')).toHaveLength(6);
    expect(card('Positioning').querySelector('img')?.getAttribute('src')).toBe('/positions/supine.jpg');
    expect(body('Positioning')).toContain('⊘ TourniquetSupineBump under hip');
    expect(body('Post-Op Plan')).toBe('PtDaily');
    click(card('Positioning').querySelector('.overview-view-more')!);
    expect(useStore.getState().activeTab).toBe('Setup');
  });

  it('a click on a picture opens the full-screen preview; a click outside it closes', () => {
    setup({ selected_position: 'Prone' });
    mount(<OverviewTab />);
    click(card('Positioning').querySelector('img')!);
    expect(document.querySelector('.overview-preview-img')?.getAttribute('src')).toBe('/positions/prone.jpg');
    click(document.querySelector('.overview-preview-img')!);
    expect(document.querySelector('.overview-preview-backdrop')).not.toBeNull();
    click(document.querySelector('.overview-preview-backdrop')!);
    expect(document.querySelector('.overview-preview-backdrop')).toBeNull();
  });
});

describe('card sizes', () => {
  it('a stored size is applied (clamped) and a double-click on the handle resets and stores the automatic size', () => {
    localStorage.setItem(cardSizeKey('Case Cart'), '{"span":6,"height":100}');
    setup();
    mount(<OverviewTab />);
    expect(card('Case Cart').style.height).toBe('220px');
    expect((card('Case Cart').parentElement as HTMLElement).style.width).toBe('932px'); // span 4 clamped to the 3 columns
    act(() => void card('Case Cart').querySelector('.overview-card-resize')!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(JSON.parse(localStorage.getItem(cardSizeKey('Case Cart'))!)).toEqual({ span: 1, height: null });
    expect(card('Case Cart').style.height).toBe('');
    expect((card('Case Cart').parentElement as HTMLElement).style.width).toBe('300px');
  });
});

describe('CPT codes', () => {
  const addCode = (code: string, name: string) => {
    typeInto(document.querySelector('input[aria-label="CPT code"]') as HTMLInputElement, code);
    typeInto(document.querySelector('input[aria-label="CPT description"]') as HTMLInputElement, name);
    pressKey('Enter', document.querySelector('input[aria-label="CPT code"]')!);
  };

  it('"27447" added twice keeps one entry with the later description at the end; removing asks first', async () => {
    setup();
    mount(<OverviewTab />);
    const add = [...card('CPT Codes').querySelectorAll('button')].find((b) => b.textContent === '+ Add') as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    addCode('27447', 'TKA');
    addCode('20610', '');
    addCode('27447', 'Total knee');
    expect(saved.at(-1)).toEqual(['custom_cpt', [{ code: '20610', name: 'Manual entry' }, { code: '27447', name: 'Total knee' }]]);
    expect((document.querySelector('input[aria-label="CPT code"]') as HTMLInputElement).value).toBe('');
    click(document.querySelector('button[aria-label="Remove 20610"]')!);
    await act(async () => await Promise.resolve());
    expect(confirmAnswer.asked).toEqual(['Remove custom CPT code "20610"?']);
    expect(saved.at(-1)).toEqual(['custom_cpt', [{ code: '27447', name: 'Total knee' }]]);
  });

  it('the curated list with its footer, a copied code shows "✓" for 1,800 ms; a procedure of no match shows the notice', async () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async () => { throw new Error('refused'); } } });
    setup();
    mount(<OverviewTab />);
    expect(card('CPT Codes').querySelector('.cpt-footer')?.textContent).toBe(
      'Source: local ortho CPT reference (manually curated, not AMA-licensed) · verify against CMS before billing · Click code to copy',
    );
    const first = card('CPT Codes').querySelector('button.cpt-code') as HTMLElement;
    const code = first.textContent;
    await act(async () => void first.click());
    expect(first.textContent).toBe('✓');
    await act(async () => void vi.advanceTimersByTime(COPIED_SHOWN_MS));
    expect(first.textContent).toBe(code);
    unmountAll();
    setup({}, { selectedProcId: 'own', procedures: [{ ...procedure('own'), cpt_codes: null }] });
    mount(<OverviewTab />);
    expect(card('CPT Codes').querySelector('.cpt-notice')?.textContent).toMatch(/^Not in the local ortho CPT reference/);
    expect(card('CPT Codes').querySelector('.cpt-footer')?.textContent).toBe('No local match · Click code to copy');
  });
});
