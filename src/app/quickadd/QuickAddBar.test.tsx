// @vitest-environment jsdom
// The quick-add bar in a DOM: the pills and their popovers, closing from
// outside, and what each Add hands to the store (the store's add actions are
// recorders here; their own writes are tested with the catalogue).
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Subspecialty } from '../../db';
import { useStore, type AppState } from '../../store';
import { allByRole, byRole, click, mouseDown, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { QuickAddBar } from './QuickAddBar';

const SPECIALTIES: Subspecialty[] = [
  { id: 'knee', name: 'Knee', sort_order: 0 },
  { id: 'hand', name: 'Hand & Wrist', sort_order: 1 },
];

let added: unknown[];
let failWith: Error | null;

const recorder = (kind: string) => async (input: unknown) => {
  if (failWith) throw failWith;
  added.push([kind, input]);
  return 'new_id';
};

const pill = (label: string) => byRole('button', label);
const field = (name: string) => byRole('textbox', name) as HTMLInputElement;
const select = (name: string) => document.querySelector<HTMLSelectElement>(`select[aria-label="${name}"]`)!;
const popovers = () => allByRole('dialog').map((d) => d.getAttribute('aria-label'));
const errorText = () => allByRole('alert').map((a) => a.textContent);
const flush = () => act(async () => undefined);

function choose(el: HTMLSelectElement, value: string) {
  act(() => {
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

async function add() {
  click(byRole('button', 'Add'));
  await flush();
}

beforeEach(() => {
  added = [];
  failWith = null;
  resetStore(
    { subspecialties: SPECIALTIES },
    {
      addSubspecialty: recorder('specialty') as AppState['addSubspecialty'],
      addSurgeon: recorder('surgeon') as AppState['addSurgeon'],
      addProcedure: recorder('procedure') as AppState['addProcedure'],
    },
  );
  mount(
    <div>
      <QuickAddBar />
      <p id="elsewhere">elsewhere</p>
    </div>,
  );
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('QuickAddBar: pills and popovers', () => {
  it('shows the three pills with their hints; a click opens its popover, a second click closes it', () => {
    expect(allByRole('button').map((b) => [b.textContent, b.title])).toEqual([
      ['+ Specialty', 'Add a specialty'],
      ['+ Surgeon', 'Add a surgeon'],
      ['+ Procedure', 'Add a procedure'],
    ]);
    click(pill('+ Surgeon'));
    expect(popovers()).toEqual(['Add a surgeon']);
    click(pill('+ Procedure'));
    expect(popovers()).toEqual(['Add a procedure']);
    click(pill('+ Procedure'));
    expect(popovers()).toEqual([]);
  });

  it.each([
    ['a mouse press outside the bar', () => mouseDown(document.getElementById('elsewhere')!)],
    ['Escape', () => pressKey('Escape')],
  ])('closes on %s, forgetting the fields, the error, the codes and their ticks', (_how, closeIt) => {
    click(pill('+ Procedure'));
    typeInto(field('Procedure name'), 'Carpal tunnel release');
    act(() => useStore.setState({ subspecialties: [] }));
    click(byRole('button', 'Add'));
    expect(errorText()).toHaveLength(1);
    click(document.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')[0]);
    closeIt();
    expect(popovers()).toEqual([]);
    act(() => useStore.setState({ subspecialties: SPECIALTIES }));
    click(pill('+ Procedure'));
    expect(field('Procedure name').value).toBe('');
    expect(errorText()).toEqual([]);
    expect(document.querySelectorAll('input[type="checkbox"]')).toHaveLength(0);
  });

  it('stays open on a press inside the popover', () => {
    click(pill('+ Specialty'));
    mouseDown(field('Specialty name'));
    expect(popovers()).toEqual(['Add a specialty']);
  });
});

describe('QuickAddBar: adding a specialty', () => {
  it.each(['knee', '  KNEE ', 'hand & wrist'])('refuses %j, a name present already in another letter case', async (typed) => {
    click(pill('+ Specialty'));
    typeInto(field('Specialty name'), typed);
    await add();
    expect(errorText()).toEqual([`"${typed.trim()}" already exists.`]);
    expect(added).toEqual([]);
    typeInto(field('Specialty name'), `${typed}x`);
    expect(errorText()).toEqual([]);
  });

  it('adds the trimmed name on Enter and closes; a blank name does nothing', async () => {
    click(pill('+ Specialty'));
    typeInto(field('Specialty name'), '   ');
    await add();
    expect(added).toEqual([]);
    typeInto(field('Specialty name'), '  Foot & Ankle ');
    pressKey('Enter', field('Specialty name'));
    await flush();
    expect(added).toEqual([['specialty', 'Foot & Ankle']]);
    expect(popovers()).toEqual([]);
  });

  it.each([
    ['specialty', '+ Specialty', 'Specialty name', 'Foot'],
    ['surgeon', '+ Surgeon', 'Surgeon name', 'Dr. Vale'],
    ['procedure', '+ Procedure', 'Procedure name', 'Bunion correction'],
  ])('logs a failed %s add and shows its message in the open popover', async (kind, label, name, text) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    failWith = new Error('This program is offline — shared content is read-only until you reconnect.');
    click(pill(label));
    typeInto(field(name), text);
    await add();
    expect(logged).toHaveBeenCalledWith(`Quick add ${kind} failed:`, failWith);
    expect(errorText()).toEqual([failWith.message]);
    expect(popovers()).toHaveLength(1);
  });
});

describe('QuickAddBar: adding a surgeon', () => {
  it('offers "All Specialties" then the specialties, and sends the choice or none', async () => {
    click(pill('+ Surgeon'));
    expect([...select('Surgeon specialty').options].map((o) => o.text)).toEqual(['All Specialties', 'Knee', 'Hand & Wrist']);
    typeInto(field('Surgeon name'), ' Dr. Vale ');
    choose(select('Surgeon specialty'), 'hand');
    await add();
    click(pill('+ Surgeon'));
    typeInto(field('Surgeon name'), 'Dr. Lund');
    pressKey('Enter', field('Surgeon name'));
    await flush();
    expect(added).toEqual([
      ['surgeon', { name: 'Dr. Vale', subspecialtyId: 'hand' }],
      ['surgeon', { name: 'Dr. Lund', subspecialtyId: null }],
    ]);
  });
});

describe('QuickAddBar: adding a procedure', () => {
  const boxes = () => [...document.querySelectorAll<HTMLInputElement>('.quickadd-cpt input[type="checkbox"]')];

  it('proposes the matched codes, ticking only those the name names exactly, and stores only the ticked ones', async () => {
    click(pill('+ Procedure'));
    typeInto(field('Procedure name'), '  Open Carpal Tunnel Release ');
    expect(document.querySelector('.quickadd-cpt .cpt-match-title')?.textContent).toBe('Matched CPT Codes');
    const labels = [...document.querySelectorAll('.quickadd-cpt label')];
    expect(labels.map((l) => l.querySelector('strong')?.textContent)).toEqual(['29848', '64721']);
    expect(labels[1].textContent).toBe('64721 — Neuroplasty of the median nerve at the carpal tunnel (open carpal tunnel release)');
    expect(boxes().map((b) => b.checked)).toEqual([false, true]);
    choose(select('Procedure specialty'), 'hand');
    await add();
    expect(added).toEqual([
      [
        'procedure',
        {
          name: 'Open Carpal Tunnel Release',
          subspecialtyId: 'hand',
          cptCodes: [{ code: '64721', name: 'Neuroplasty of the median nerve at the carpal tunnel (open carpal tunnel release)' }],
        },
      ],
    ]);
  });

  it('matches afresh on each change, ticking the exact matches anew; a name without a match stores no codes', async () => {
    click(pill('+ Procedure'));
    typeInto(field('Procedure name'), 'Carpal tunnel release');
    expect(boxes().map((b) => b.checked)).toEqual([false, false]);
    typeInto(field('Procedure name'), 'Total knee arthroplasty');
    expect([...document.querySelectorAll('.quickadd-cpt strong')].map((s) => s.textContent)).toEqual(['27447', '27486', '27487', '27488']);
    expect(boxes().map((b) => b.checked)).toEqual([true, false, false, false]);
    click(boxes()[0]);
    typeInto(field('Procedure name'), 'Total knee arthroplasty ');
    expect(boxes().map((b) => b.checked)).toEqual([true, false, false, false]);
    typeInto(field('Procedure name'), 'Ganglion-free wonder');
    expect(boxes()).toHaveLength(0);
    await add();
    expect(added).toEqual([['procedure', { name: 'Ganglion-free wonder', subspecialtyId: 'knee', cptCodes: [] }]]);
  });

  it('falls back to the first specialty when the chosen one is gone', async () => {
    click(pill('+ Procedure'));
    choose(select('Procedure specialty'), 'hand');
    act(() => useStore.setState({ subspecialties: [SPECIALTIES[0]] }));
    expect(select('Procedure specialty').value).toBe('knee');
    typeInto(field('Procedure name'), 'Knee scope');
    await add();
    expect(added).toEqual([['procedure', { name: 'Knee scope', subspecialtyId: 'knee', cptCodes: [] }]]);
  });

  it('with no specialty, lists none and refuses with the add-a-specialty-first error', async () => {
    act(() => useStore.setState({ subspecialties: [] }));
    click(pill('+ Procedure'));
    expect(select('Procedure specialty').options).toHaveLength(0);
    await add();
    expect(errorText()).toEqual([]);
    typeInto(field('Procedure name'), 'Knee scope');
    await add();
    expect(errorText()).toEqual(['Add a specialty first — every procedure has to live under one.']);
    expect(added).toEqual([]);
  });
});
