// The surgeons view over a real vault (selvane-bridge-host): the directory's
// search, cards and empty states, and the preference sheet that loads the
// override of the chosen pair and writes a field on every leave.
import { dom } from '../../ui/testing/jsdomGlobals';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { byRole, byText, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../store';
import type { Surgeon } from '../../db/types';
import { SurgeonsPage } from './SurgeonsPage';

Object.assign(globalThis, {
  Event: dom.window.Event,
  MouseEvent: dom.window.MouseEvent,
  KeyboardEvent: dom.window.KeyboardEvent,
  FocusEvent: dom.window.FocusEvent,
  HTMLInputElement: dom.window.HTMLInputElement,
});

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
let serial = 0;

const surgeon = (id: string, name: string, primary: string | null = null, subs: string[] = []): Surgeon =>
  ({ id, name, role: 'surgeon', primary_specialty_id: primary, subspecialty_ids: subs, photo_path: '', photo_storage_path: '' }) as Surgeon;
const SPECS = [
  { id: 'knee', name: 'Knee', sort_order: 0 },
  { id: 'hip', name: 'Hip', sort_order: 1 },
];

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 10));
  });
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  await db.initDB({ kind: 'personal', userId: `acct-s-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Ana Whitfield' });
});
afterEach(() => {
  unmountAll();
  cancelPendingEdits();
  vi.restoreAllMocks();
});

describe('SurgeonDirectory', () => {
  const many = [surgeon('a', 'Ana Whitfield', 'knee', ['hip']), surgeon('b', 'Bo Lindqvist', null, ['knee', 'hip'])];

  it.each([
    ['', ['Ana Whitfield', 'Bo Lindqvist']],
    ['TFIE', ['Ana Whitfield']],
    ['ndq', ['Bo Lindqvist']],
    ['zzz', []],
  ])('a search for "%s" lists %j', (search, names) => {
    useStore.setState({ surgeons: many, subspecialties: SPECS });
    mount(<SurgeonsPage />);
    typeInto(byRole('textbox', 'Search surgeons') as HTMLInputElement, search);
    const cards = [...document.querySelectorAll('.surgeon-card-name')].map((c) => c.textContent);
    expect(cards).toEqual(names);
    if (names.length === 0) expect(document.body.textContent).toContain('No matching surgeonsTry a different name.');
  });

  it('shows the primary specialty on a card, or "General" without one whatever the subspecialties', () => {
    useStore.setState({ surgeons: many, subspecialties: SPECS });
    mount(<SurgeonsPage />);
    expect([...document.querySelectorAll('.surgeon-card-specialty')].map((c) => c.textContent)).toEqual(['Knee', 'General']);
  });

  it('without surgeons invites adding one from the sidebar', () => {
    mount(<SurgeonsPage />);
    expect(document.body.textContent).toContain('No surgeons yetAdd a surgeon from the sidebar to get started.');
  });

  it('a click opens the sheet, a right-click the preference drawer', () => {
    useStore.setState({ surgeons: many, subspecialties: SPECS });
    mount(<SurgeonsPage />);
    const card = byText('Bo Lindqvist').closest('button')!;
    act(() => void card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    expect(useStore.getState()).toMatchObject({ showSurgeonPanel: true, editingSurgeonId: 'b' });
    click(card);
    expect(useStore.getState().viewedSurgeonId).toBe('b');
    expect(document.body.textContent).toContain('← All Surgeons');
    click(byRole('button', '← All Surgeons'));
    expect(useStore.getState().viewedSurgeonId).toBeNull();
  });
});

describe('preference sheet', () => {
  const procedures = [
    { id: 'tka', name: 'Total Knee' },
    { id: 'uka', name: 'Partial Knee' },
  ] as never;

  it('asks for a procedure until one is chosen', () => {
    useStore.setState({ surgeons: [surgeon('dr_ana', 'Ana Whitfield')], viewedSurgeonId: 'dr_ana', procedures });
    mount(<SurgeonsPage />);
    expect(document.body.textContent).toContain('No procedure selected');
    expect(document.body.textContent).toContain('Select a procedure from the dropdown above to view preferences');
  });

  it('leaving a field creates the missing override, and another procedure reloads all fields', async () => {
    await db.upsertOverride('uka', 'dr_ana', { setup: '<b>Lateral</b>', glove_size: '8' });
    useStore.setState({
      surgeons: [surgeon('dr_ana', 'Ana Whitfield')],
      viewedSurgeonId: 'dr_ana',
      procedures,
      surgeonViewProcId: 'tka',
    });
    mount(<SurgeonsPage />);
    await settle();
    expect(await db.getOverride('tka', 'dr_ana')).toBeNull();
    const gloves = byRole('textbox', 'Glove Size') as HTMLInputElement;
    typeInto(gloves, '7.5');
    act(() => void gloves.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await settle();
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ glove_size: '7.5' });
    expect(document.body.textContent).toContain('✓ Saved');

    act(() => useStore.setState({ surgeonViewProcId: 'uka' }));
    await settle();
    expect((byRole('textbox', 'Glove Size') as HTMLInputElement).value).toBe('8');
    expect(document.querySelector('[data-rta]')!.innerHTML).toBe('<b>Lateral</b>');
    expect(document.body.textContent).toContain('Partial Knee');
  });

  it('an edit of the open procedure and operating surgeon still holds after the next save of the page', async () => {
    await db.upsertOverride('tka', 'dr_ana', { glove_size: '6', music: 'Jazz' });
    const stale = await db.getOverride('tka', 'dr_ana');
    useStore.setState({
      surgeons: [surgeon('dr_ana', 'Ana Whitfield')],
      viewedSurgeonId: 'dr_ana',
      procedures,
      surgeonViewProcId: 'tka',
      selectedProcId: 'tka',
      activeSurgeonId: 'dr_ana',
      override: stale,
      _procedureLoad: { procId: 'tka', surgeonId: 'dr_ana', unread: [] },
    } as never);
    mount(<SurgeonsPage />);
    await settle();
    const gloves = byRole('textbox', 'Glove Size') as HTMLInputElement;
    typeInto(gloves, '7.5');
    act(() => void gloves.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await settle();
    await act(() => useStore.getState().saveAll());
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ glove_size: '7.5', music: 'Jazz' });
  });
});

describe('procedure picker of the top bar', () => {
  it('offers the procedures of the operating surgeon\'s specialties and hands the choice to the sheet', async () => {
    const { ProcedureTopBar } = await import('../page/ProcedureTopBar');
    useStore.setState({
      activeNav: 'surgeons',
      surgeons: [surgeon('dr_ana', 'Ana Whitfield', 'knee', ['knee'])],
      activeSurgeonId: 'dr_ana',
      procedures: [
        { id: 'tka', name: 'Total Knee', subspecialty_id: 'knee' },
        { id: 'tha', name: 'Total Hip', subspecialty_id: 'hip' },
        { id: 'uka', name: 'Partial Knee', subspecialty_id: 'knee' },
      ] as never,
      surgeonViewProcId: null,
    });
    mount(<ProcedureTopBar />);
    const picker = document.querySelector<HTMLSelectElement>('select[aria-label="Procedure"]')!;
    expect([...picker.options].map((o) => o.textContent)).toEqual(['Total Knee', 'Partial Knee']);
    expect(useStore.getState().surgeonViewProcId).toBe('tka');
    act(() => {
      picker.value = 'uka';
      picker.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(useStore.getState().surgeonViewProcId).toBe('uka');
  });

  it('is built whole once the pointer or the focus reaches it; closed, it holds the choice and the longest name only', async () => {
    const { ProcedureTopBar } = await import('../page/ProcedureTopBar');
    const procedures = Array.from({ length: 300 }, (_, i) => ({ id: `p${i}`, name: i === 150 ? 'A procedure of the longest name' : `Procedure ${i}`, subspecialty_id: 'knee' }));
    const names = (picker: HTMLSelectElement) => [...picker.options].map((o) => o.textContent);
    for (const reach of ['focus', 'pointerover', 'keydown'] as const) {
      unmountAll();
      useStore.setState({ activeNav: 'surgeons', surgeons: [], activeSurgeonId: null, procedures: procedures as never, surgeonViewProcId: 'p7' });
      mount(<ProcedureTopBar />);
      const picker = document.querySelector<HTMLSelectElement>('select[aria-label="Procedure"]')!;
      expect(names(picker)).toEqual(['Procedure 7', 'A procedure of the longest name']);
      expect(picker.value).toBe('p7');
      act(() => {
        if (reach === 'focus') picker.focus();
        else picker.dispatchEvent(reach === 'keydown' ? new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }) : new Event(reach, { bubbles: true }));
      });
      expect(names(picker), reach).toEqual(procedures.map((p) => p.name));
      expect(picker.value).toBe('p7');
      act(() => {
        picker.value = 'p8';
        picker.dispatchEvent(new Event('change', { bubbles: true }));
      });
      expect(useStore.getState().surgeonViewProcId).toBe('p8');
    }
  });
});
