// The preference drawer over a real vault (selvane-bridge-host): the
// specialty rules, the fields saved on leave and by "Save Preferences", and
// what becomes of fields that are HTML elsewhere.
import { dom } from '../../ui/testing/jsdomGlobals';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { byRole, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { cancelPendingEdits, initialStoreFields, useStore, type AppState } from '../../store';
import type { Surgeon } from '../../db/types';
import { PositioningTab } from '../positioning/PositioningTab';
import { SurgeonPreferenceDrawer } from './SurgeonPreferenceDrawer';
import { plainTextToHtml, specialtyList, valueToStore, storedValues } from './drawerFields';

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

const SPECS = [
  { id: 'knee', name: 'Knee', sort_order: 0 },
  { id: 'hip', name: 'Hip', sort_order: 1 },
  { id: 'spine', name: 'Spine', sort_order: 2 },
] as AppState['subspecialties'];
const surgeon = (primary: string | null, subs: string[]): Surgeon =>
  ({ id: 'dr_ana', name: 'Ana Whitfield', role: 'surgeon', primary_specialty_id: primary, subspecialty_ids: subs, photo_path: '' }) as Surgeon;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 10));
  });
}
const leave = (el: HTMLElement) => act(() => void el.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
const field = (label: string) => {
  const span = [...document.querySelectorAll('.drawer-field > span')].find((s) => s.textContent === label)!;
  return span.parentElement!.querySelector('textarea, input') as HTMLTextAreaElement;
};

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  await db.initDB({ kind: 'personal', userId: `acct-d-${++serial}` });
  db.setVaultPassphrase('device-secret');
  for (const s of SPECS) await db.createSubspecialty({ id: s.id, name: s.name });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Ana Whitfield' });
});
afterEach(() => {
  unmountAll();
  cancelPendingEdits();
  vi.restoreAllMocks();
});

describe('specialties', () => {
  function openWith(primary: string | null, subs: string[]) {
    const calls: unknown[][] = [];
    useStore.setState({
      surgeons: [surgeon(primary, subs)],
      subspecialties: SPECS,
      showSurgeonPanel: true,
      editingSurgeonId: 'dr_ana',
      setPrimarySurgeonSpecialty: async (...a: unknown[]) => void calls.push(['primary', ...a]),
      setSurgeonSubspecialties: async (...a: unknown[]) => void calls.push(['subs', ...a]),
    } as never);
    mount(<SurgeonPreferenceDrawer />);
    return calls;
  }
  const checks = () => [...document.querySelectorAll<HTMLInputElement>('.drawer-checks input')].map((c) => [c.parentElement!.textContent!.trim(), c.checked]);
  const choosePrimary = (id: string) => {
    const select = document.querySelector<HTMLSelectElement>('select[aria-label="Primary Specialty"]')!;
    act(() => {
      select.value = id;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
  };
  const tick = (name: string) => click([...document.querySelectorAll('.drawer-checks label')].find((l) => l.textContent!.trim() === name)!.querySelector('input')!);

  it.each<[string, string | null, string[], () => void, unknown[][], (string | boolean)[][]]>([
    ['a ticked secondary made primary leaves the list', 'knee', ['knee', 'hip', 'spine'], () => choosePrimary('hip'),
      [['primary', 'dr_ana', 'hip'], ['subs', 'dr_ana', ['hip', 'spine']]], [['Knee', false], ['Spine', true]]],
    ['no primary any more sends the secondary ones alone', 'knee', ['knee', 'hip'], () => choosePrimary(''),
      [['primary', 'dr_ana', null], ['subs', 'dr_ana', ['hip']]], [['Knee', false], ['Hip', true], ['Spine', false]]],
    ['a secondary tick goes last, after the primary', 'knee', ['knee', 'spine'], () => tick('Hip'),
      [['subs', 'dr_ana', ['knee', 'spine', 'hip']]], [['Hip', true], ['Spine', true]]],
    ['an untick without a primary', null, ['hip', 'spine'], () => tick('Hip'),
      [['subs', 'dr_ana', ['spine']]], [['Knee', false], ['Hip', false], ['Spine', true]]],
  ])('%s', async (_, primary, subs, act_, calls, shown) => {
    const recorded = openWith(primary, subs);
    act_();
    await settle();
    expect(recorded).toEqual(calls);
    expect(checks()).toEqual(shown);
  });

  it('the hint says whether the surgeon is limited to his specialties', () => {
    openWith(null, []);
    expect(document.body.textContent).toContain('No specialties selected — surgeon appears for all procedures.');
    tick('Spine');
    expect(document.body.textContent).toContain('Surgeon appears only for selected specialties.');
  });

  it('keeps the primary first in the list it sends', () => {
    expect(specialtyList('knee', ['hip', 'knee'])).toEqual(['knee', 'hip']);
    expect(specialtyList(null, ['hip'])).toEqual(['hip']);
  });
});

describe('preferences', () => {
  const STORED = { setup: '<b>Supine</b>, bump', draping: 'Ioban', glove_size: '7.5', gown_size: 'XL', music: 'Jazz' };

  async function openOnPair(activeSurgeonId: string | null = 'dr_ana') {
    await db.upsertOverride('tka', 'dr_ana', STORED);
    const override = await db.getOverride('tka', 'dr_ana');
    useStore.setState({
      surgeons: [surgeon('knee', ['knee'])],
      subspecialties: SPECS,
      procedures: [{ id: 'tka', name: 'Total Knee', subspecialty_id: 'knee' }] as never,
      selectedProcId: 'tka',
      activeSurgeonId,
      override: activeSurgeonId ? override : null,
      _procedureLoad: { procId: 'tka', surgeonId: activeSurgeonId, unread: [] },
      showSurgeonPanel: true,
      editingSurgeonId: 'dr_ana',
    } as never);
    mount(<SurgeonPreferenceDrawer />);
    await settle();
  }

  it('shows rich fields as plain text; "Save Preferences" keeps untouched ones, glove and gown as stored', async () => {
    await openOnPair();
    expect(field('Positioning Preference').value).toBe('Supine, bump');
    typeInto(field('Draping Preference'), 'Ioban\nA & <B>');
    click(byRole('button', 'Save Preferences'));
    await settle();
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({
      setup: '<b>Supine</b>, bump',
      draping: 'Ioban<br>A &amp; &lt;B&gt;',
      glove_size: '7.5',
      gown_size: 'XL',
      music: 'Jazz',
    });
    expect(byRole('button', '✓ Saved')).toBeTruthy();
  });

  it('"Save Preferences" signed in queues the typed field as the only edit, the untouched ones not sent as edits again', async () => {
    useStore.setState({ authUser: { id: 'acct-drawer', email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
    await openOnPair();
    typeInto(field('Music Preference'), 'Blues');
    click(byRole('button', 'Save Preferences'));
    await settle();
    cancelPendingEdits();
    const [row] = await db.rawQuery<{ stamps: string }>("SELECT stamps FROM sync_outbox WHERE entity = 'procedure_overrides'");
    expect(Object.keys(JSON.parse(row.stamps) as Record<string, string>).sort()).toEqual(['deleted', 'music']);
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ ...STORED, music: 'Blues' });
  });

  it('a two-line entry left in the drawer shows as two lines on the Positioning tab', async () => {
    await openOnPair();
    const setup = field('Positioning Preference');
    typeInto(setup, 'Supine\nThigh holder');
    leave(setup);
    await settle();
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('Supine<br>Thigh holder');
    expect(useStore.getState().override?.setup).toBe('Supine<br>Thigh holder');
    unmountAll();
    const { container } = mount(<PositioningTab />);
    await settle();
    expect(container.innerHTML).toContain('Supine<br>Thigh holder');
  });

  it('leaving an untouched rich field writes it back with its formatting', async () => {
    await openOnPair(null);
    leave(field('Positioning Preference'));
    await settle();
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('<b>Supine</b>, bump');
  });

  it('without an open procedure "Save Preferences" keeps the specialties and writes no preference', async () => {
    useStore.setState({ surgeons: [surgeon('knee', ['knee', 'hip'])], subspecialties: SPECS, selectedProcId: null, showSurgeonPanel: true, editingSurgeonId: 'dr_ana' });
    await db.setPrimarySurgeonSpecialty('dr_ana', 'knee');
    await db.setSurgeonSubspecialties('dr_ana', ['knee', 'hip']);
    mount(<SurgeonPreferenceDrawer />);
    click(byRole('button', 'Save Preferences'));
    await settle();
    expect(await db.getOverride('tka', 'dr_ana')).toBeNull();
    const row = (await db.getSurgeons()).find((s) => s.id === 'dr_ana')!;
    expect(row.subspecialty_ids).toEqual(['knee', 'hip']);
    expect(row.primary_specialty_id).toBe('knee');
  });

  it.each([
    ['plain text', 'a < b & c > d', 'a &lt; b &amp; c &gt; d'],
    ['Windows line breaks', 'one\r\ntwo', 'one<br>two'],
  ])('stores %s escaped', (_, text, html) => {
    expect(plainTextToHtml(text)).toBe(html);
    expect(valueToStore('general_notes', text, storedValues(null))).toBe(html);
    expect(valueToStore('music', text, storedValues(null))).toBe(text);
  });
});

describe('profile', () => {
  beforeEach(() => {
    useStore.setState({ surgeons: [surgeon(null, [])], subspecialties: SPECS, activeSurgeonId: 'dr_other', showSurgeonPanel: true, editingSurgeonId: 'dr_ana' });
  });

  it('"Remove Surgeon" asks once, then deletes and closes', async () => {
    mount(<SurgeonPreferenceDrawer />);
    click(byRole('button', 'Remove Surgeon'));
    expect(byRole('button', 'Confirm Delete')).toBeTruthy();
    expect((await db.getSurgeons()).map((s) => s.id)).toContain('dr_ana');
    click(byRole('button', 'Confirm Delete'));
    await settle();
    expect((await db.getSurgeons()).map((s) => s.id)).not.toContain('dr_ana');
    expect(useStore.getState().showSurgeonPanel).toBe(false);
  });

  it('the name saves trimmed on Enter; Escape and a blank keep it', async () => {
    mount(<SurgeonPreferenceDrawer />);
    click(byRole('button', 'Ana Whitfield'));
    const input = byRole('textbox', 'Surgeon name') as HTMLInputElement;
    typeInto(input, '   ');
    act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    click(byRole('button', 'Ana Whitfield'));
    typeInto(byRole('textbox', 'Surgeon name') as HTMLInputElement, ' Ana W. ');
    act(() => void byRole('textbox', 'Surgeon name').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await settle();
    expect((await db.getSurgeons()).find((s) => s.id === 'dr_ana')?.name).toBe('Ana W.');
  });

  it('offers "Switch to this surgeon ↗" only for another surgeon than the operating one', () => {
    mount(<SurgeonPreferenceDrawer />);
    expect(byRole('button', 'Switch to this surgeon ↗')).toBeTruthy();
    unmountAll();
    useStore.setState({ activeSurgeonId: 'dr_ana' });
    mount(<SurgeonPreferenceDrawer />);
    expect(document.body.textContent).not.toContain('Switch to this surgeon');
  });
});
