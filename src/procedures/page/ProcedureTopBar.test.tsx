// @vitest-environment jsdom
// The procedure top bar in a DOM over the store, its actions replaced by
// recorders: Save labels (a failed save never reads "✓ Saved"), rename,
// star, delete's confirmation, the title per view and the presence chip.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, byText, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { initialStoreFields, useStore, type NavView } from '../../store';
import { savedAtLabel } from './ProcedureTopBar';
import { ProcedureTopBar } from './ProcedureTopBar';

const rename = vi.fn(async () => undefined);
const remove = vi.fn(async () => undefined);
let save: () => Promise<void>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  rename.mockClear();
  remove.mockClear();
  save = async () => undefined;
  useStore.setState({
    ...initialStoreFields(),
    procedures: [{ id: 'tka', subspecialty_id: 'knee', name: 'Total Knee', cpt_codes: [], sort_order: 0 } as never],
    surgeons: [{ id: 'dr_ana', name: 'Dr Ana', subspecialty_ids: [] } as never],
    selectedProcId: 'tka',
    activeSurgeonId: 'dr_ana',
    renameProcedure: rename,
    deleteProcedure: remove,
    saveAll: () => save(),
    setSurgeon: vi.fn(async () => undefined),
  });
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const saveButton = () => document.querySelector<HTMLButtonElement>('.save-button')!;
async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

describe('the Save button', () => {
  it('reads "Saving…", then "✓ Saved" for 2,500 ms, then "Saved <hh:mm>"', async () => {
    let finish!: () => void;
    save = () =>
      new Promise<void>((resolve) => {
        finish = () => {
          useStore.setState({ isDirty: false, lastSaved: new Date() });
          resolve();
        };
      });
    useStore.setState({ isDirty: true });
    mount(<ProcedureTopBar />);
    expect(saveButton().textContent).toBe('Save');
    expect(saveButton().className).toContain('dirty');
    click(saveButton());
    expect(saveButton().textContent).toBe('Saving…');
    expect(saveButton().disabled).toBe(true);
    finish();
    await settle();
    expect(saveButton().textContent).toBe('✓ Saved');
    expect(saveButton().className).toContain('saved');
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_499)));
    expect(saveButton().textContent).toBe('✓ Saved');
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(saveButton().textContent).toBe(savedAtLabel(useStore.getState().lastSaved!));
    expect(saveButton().textContent).toMatch(/^Saved \d\d:\d\d$/);
  });

  it('a failed save goes back to "Save", still dirty, and is reported', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    window.alert = alert;
    save = async () => {
      throw new Error('disk full');
    };
    useStore.setState({ isDirty: true });
    mount(<ProcedureTopBar />);
    click(saveButton());
    await settle();
    expect(saveButton().textContent).toBe('Save');
    expect(saveButton().className).toContain('dirty');
    expect(alert).toHaveBeenCalledWith('The procedure could not be saved: disk full');
  });
});

describe('renaming', () => {
  const openInput = () => {
    click(byText('Total Knee'));
    return byRole('textbox', undefined) as HTMLInputElement;
  };

  it.each([
    ['Escape', (i: HTMLInputElement) => (typeInto(i, 'Other'), pressKey('Escape', i))],
    ['blanks and Enter', (i: HTMLInputElement) => (typeInto(i, '   '), pressKey('Enter', i))],
    ['the same name and Enter', (i: HTMLInputElement) => (typeInto(i, ' Total Knee '), pressKey('Enter', i))],
    ['the same name and leaving', (i: HTMLInputElement) => act(() => void i.dispatchEvent(new FocusEvent('focusout', { bubbles: true })))],
  ])('%s sends nothing and closes the input', (_what, act_) => {
    mount(<ProcedureTopBar />);
    const input = openInput();
    expect(input.value).toBe('Total Knee');
    expect(input.maxLength).toBe(120);
    act_(input);
    expect(rename).not.toHaveBeenCalled();
    expect(allByRole('textbox')).toHaveLength(0);
  });

  it('a new name is sent once, trimmed, by Enter (the leave that follows sends nothing more)', () => {
    mount(<ProcedureTopBar />);
    const input = openInput();
    typeInto(input, '  Knee Replacement ');
    pressKey('Enter', input);
    act(() => void input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(rename.mock.calls).toEqual([['tka', 'Knee Replacement']]);
  });
});

describe('the star', () => {
  it('starring switches the view to favourites; unstarring leaves the view', () => {
    mount(<ProcedureTopBar />);
    click(byRole('button', 'Add to favorites'));
    expect(useStore.getState().favorites).toEqual([{ procId: 'tka', surgeonId: 'dr_ana' }]);
    expect(useStore.getState().activeNav).toBe('favorites');
    // The procedure view stays on the favourites view.
    act(() => useStore.setState({ activeNav: 'procedures' }));
    click(byRole('button', 'Remove from favorites'));
    expect(useStore.getState().favorites).toEqual([]);
    expect(useStore.getState().activeNav).toBe('procedures');
  });
});

describe('Delete Procedure…', () => {
  it.each([
    [false, 0],
    [true, 1],
  ])('outside the shell the browser confirmation with the long text; answered %s deletes %i times', async (answer, times) => {
    const confirm = vi.fn(() => answer);
    window.confirm = confirm;
    mount(<ProcedureTopBar />);
    click(byRole('button', 'More actions'));
    click(byRole('menuitem', 'Delete Procedure…'));
    await settle();
    expect(confirm).toHaveBeenCalledWith(
      'Delete "Total Knee"? This will permanently remove all procedure data including steps, overrides, evidence, and videos.',
    );
    expect(remove).toHaveBeenCalledTimes(times);
    expect(allByRole('menu')).toHaveLength(0);
  });

  it('"Borrow Template…" closes the menu and opens the wizard over the page; its "✕" closes it', () => {
    mount(<ProcedureTopBar />);
    click(byRole('button', 'More actions'));
    click(byRole('menuitem', 'Borrow Template…'));
    expect(allByRole('menu')).toHaveLength(0);
    const wizard = byRole('dialog', 'Borrow from Template');
    expect(wizard.closest('header')).toBeNull();
    expect(wizard.textContent).toContain('Into: Dr Ana · Total Knee');
    click(byRole('button', 'Close', wizard));
    expect(allByRole('dialog')).toHaveLength(0);
  });

  it('the menu closes on Escape and on a press outside', () => {
    mount(<ProcedureTopBar />);
    click(byRole('button', 'More actions'));
    pressKey('Escape');
    expect(allByRole('menu')).toHaveLength(0);
    click(byRole('button', 'More actions'));
    click(document.body);
    expect(allByRole('menu')).toHaveLength(0);
  });
});

describe('the title area by view', () => {
  const cases: [NavView, string | null, string, boolean][] = [
    ['surgeons', 'tka', 'Surgeons', false],
    ['files', 'tka', 'Templates', false],
    ['links', 'tka', 'Links', true],
    ['settings', 'tka', 'Settings', true],
    ['favorites', null, 'Favorites', true],
    ['evidence', null, 'Evidence Library', true],
    ['videos', null, 'Video Library', true],
    ['procedures', null, 'Procedures', true],
    ['procedures', 'gone', 'Procedures', true],
  ];
  it.each(cases)('%s with procedure %s: heading "%s", AI button %s', (view, procId, heading, ai) => {
    useStore.setState({ activeNav: view, selectedProcId: procId });
    const v = mount(<ProcedureTopBar />);
    expect(v.container.querySelector('h1')?.textContent).toBe(heading);
    expect(allByRole('button', 'AI')).toHaveLength(ai ? 1 : 0);
    expect(allByRole('button', 'Study')).toHaveLength(0);
  });

  it('the evidence and video views name the procedure opened there, or their own name for an unknown id', () => {
    useStore.setState({ activeNav: 'evidence', selectedEvidenceProcId: 'tka' });
    const v = mount(<ProcedureTopBar />);
    expect(v.container.querySelector('h1')?.textContent).toBe('Total Knee');
    act(() => useStore.setState({ activeNav: 'videos', selectedVideoProcId: 'nope' }));
    expect(v.container.querySelector('h1')?.textContent).toBe('Videos');
  });
});

describe('the mode toggle', () => {
  it('"OR Mode" starts a session each press; "Study" in OR mode ends it', () => {
    const start = vi.fn(async () => useStore.setState({ mode: 'or' }));
    const end = vi.fn(async () => useStore.setState({ mode: 'study' }));
    useStore.setState({ startORSession: start, endORSession: end });
    mount(<ProcedureTopBar />);
    click(byRole('button', 'OR Mode'));
    click(byRole('button', 'OR Mode'));
    expect(start).toHaveBeenCalledTimes(2);
    click(byRole('button', 'Study'));
    expect(end).toHaveBeenCalledTimes(1);
  });
});

describe('the presence chip', () => {
  const presence = [
    { userId: 'u2', name: 'Dr Bo', at: 0, editing: { entity: 'procedure', entityId: 'tka', field: null, at: 0 } },
    { userId: 'u3', name: 'Dr Cy', at: 0, editing: { entity: 'procedure', entityId: 'tka', field: 'x', at: 0 } },
  ];
  it('names the other members in a program, announces the user on the procedure and withdraws when closed', () => {
    const announce = vi.fn();
    useStore.setState({
      activeScope: 'workspace',
      activeWorkspaceId: 'w1',
      authUser: { id: 'me', email: 'me@example.test', name: 'Me', role: 'surgeon' },
      workspacePresence: presence.slice(0, 1),
      setEditingTarget: announce,
    });
    const v = mount(<ProcedureTopBar />);
    const chip = byText('Dr Bo is editing this');
    expect(chip.title).toBe('Dr Bo is editing this — your changes will overwrite theirs if you both save.');
    act(() => useStore.setState({ workspacePresence: presence }));
    expect(byText('Dr Bo, Dr Cy are editing this')).toBeTruthy();
    expect(announce).toHaveBeenCalledWith({ entity: 'procedure', entityId: 'tka' });
    v.unmount();
    expect(announce).toHaveBeenLastCalledWith(null);
  });

  it('is not shown outside program scope', () => {
    useStore.setState({ workspacePresence: presence });
    const v = mount(<ProcedureTopBar />);
    expect(v.container.textContent).not.toContain('editing this');
  });
});
