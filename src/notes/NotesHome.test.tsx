// @vitest-environment jsdom
// The notes home in a DOM (jsdom): the search and its lines, the rows per
// card, renaming and the menus with their confirmations.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { NotePage, NoteSection } from '../db/types';
import { byRole, byText, click, pressKey, typeInto, mount, unmountAll, allByRole } from '../ui/testing/dom';
import { filterNotes, NotesHome, type NotesHomeProps } from './NotesHome';

const confirmDialog = vi.hoisted(() => vi.fn(async () => true));
vi.mock('../platform/files', () => ({ confirmDialog }));

const section = (id: string, name: string): NoteSection => ({ id, name, sort_order: 0 });
const page = (id: string, sectionId: string, title: string): NotePage => ({
  id,
  section_id: sectionId,
  title,
  content: '{}',
  sort_order: 0,
  attachments: '[]',
});

const sections = [section('k', 'Knee'), section('h', 'Hip'), section('s', 'Spine')];
const pages = [
  page('k1', 'k', 'ACL'),
  page('k2', 'k', 'Meniscus'),
  page('h1', 'h', 'Knee brace'),
  page('h2', 'h', 'Labrum'),
  ...[1, 2, 3, 4, 5, 6].map((n) => page(`s${n}`, 's', `Level ${n}`)),
];

function render(overrides: Partial<NotesHomeProps> = {}) {
  const props: NotesHomeProps = {
    noteSections: sections,
    notePages: pages,
    selectNotePage: vi.fn(),
    deleteNoteSection: vi.fn(),
    deleteNotePage: vi.fn(),
    addNotePage: vi.fn(),
    renameNoteSection: vi.fn(),
    ...overrides,
  };
  const mounted = mount(<NotesHome {...props} />);
  return { ...mounted, props };
}

const card = (name: string) => byRole('region', name);
const rows = (name: string) => [...card(name).querySelectorAll('.notes-page-title')].map((el) => el.textContent);
const search = () => document.querySelector<HTMLInputElement>('.notes-search')!;

afterEach(() => {
  unmountAll();
  confirmDialog.mockClear();
});

describe('filterNotes', () => {
  it.each([
    ['', ['Knee', 'Hip', 'Spine'], [2, 2, 6]],
    ['  KNEE ', ['Knee', 'Hip'], [2, 1]],
    ['level 6', ['Spine'], [1]],
    ['nothing', [], []],
  ])('search %j shows sections %j with %j pages', (q, names, counts) => {
    const found = filterNotes(sections, pages, q);
    expect(found.map((m) => m.section.name)).toEqual(names);
    expect(found.map((m) => m.shownPages.length)).toEqual(counts);
  });
});

describe('NotesHome', () => {
  it('with "knee" lists all of Knee (framed) and only the matching page of Hip, with the result line', () => {
    render();
    typeInto(search(), 'knee');
    expect(card('Knee').classList.contains('matched')).toBe(true);
    expect(card('Hip').classList.contains('matched')).toBe(false);
    expect(rows('Knee')).toEqual(['ACL', 'Meniscus']);
    expect(rows('Hip')).toEqual(['Knee brace']);
    expect(allByRole('region').length).toBe(2);
    expect(byText('3 pages in 2 sections')).toBeTruthy();
    expect(card('Hip').querySelector('mark')?.textContent).toBe('Knee');
    expect(card('Knee').textContent).not.toContain('+ Add Page');
  });

  it('shows "No results" for a search that matches nothing', () => {
    render();
    typeInto(search(), 'Zebra');
    expect(byText('No results found.')).toBeTruthy();
    expect(byText('No results for "Zebra"')).toBeTruthy();
    expect(byText('Try a different search term.')).toBeTruthy();
  });

  it('shows 4 of 6 pages and "+2 more…" without a search, and all 6 with one', () => {
    render();
    expect(rows('Spine')).toEqual(['Level 1', 'Level 2', 'Level 3', 'Level 4']);
    expect(card('Spine').querySelector('.notes-more')?.textContent).toBe('+2 more…');
    expect(card('Spine').querySelector('.notes-badge')?.textContent).toBe('6 pages');
    typeInto(search(), 'spine');
    expect(rows('Spine')).toHaveLength(6);
    expect(card('Spine').querySelector('.notes-more')).toBeNull();
  });

  it('opens pages from a row and the card head, and adds a page', () => {
    const { props } = render();
    click(byText('Meniscus'));
    expect(props.selectNotePage).toHaveBeenLastCalledWith('k2');
    click(card('Hip').querySelector('.notes-card-head')!);
    expect(props.selectNotePage).toHaveBeenLastCalledWith('h1');
    click(byRole('button', '+ Add Page', card('Spine')));
    expect(props.addNotePage).toHaveBeenCalledWith('s');
  });

  it.each([
    ['a trimmed new name', '  Knee clinic ', 'Enter', 'Knee clinic'],
    ['blank text', '   ', 'Enter', null],
    ['Escape', 'Other', 'Escape', null],
  ])('renaming with %s', (_what, text, key, stored) => {
    const { props } = render();
    act(() => void card('Knee').querySelector('h2')!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    const input = byRole('textbox', undefined, card('Knee')) as HTMLInputElement;
    expect(input.value).toBe('Knee');
    typeInto(input, text);
    pressKey(key, input);
    if (stored) expect(props.renameNoteSection).toHaveBeenCalledWith('k', stored);
    else expect(props.renameNoteSection).not.toHaveBeenCalled();
    expect(card('Knee').querySelector('h2')?.textContent).toBe('Knee');
  });

  it.each([
    ['section', () => card('Hip').querySelector('.notes-card-head')!, 'Delete section "Hip"', 'Delete section "Hip" and all its pages?', 'deleteNoteSection', 'h'],
    ['page', () => byText('Labrum').closest('button')!, 'Delete page "Labrum"', 'Delete page "Labrum"?', 'deleteNotePage', 'h2'],
  ] as const)('deletes a %s from its menu after the confirmation', async (_what, target, label, question, action, id) => {
    const { props } = render();
    act(() => void target().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 })));
    await act(async () => click(byRole('menuitem', label)));
    expect(confirmDialog).toHaveBeenCalledWith(question, { action: 'Delete' });
    expect(props[action]).toHaveBeenCalledWith(id);
    expect(allByRole('menuitem')).toHaveLength(0);
  });
});
