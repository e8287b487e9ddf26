// @vitest-environment jsdom
// The library view's editing rules, with a writer the test holds: a refused
// write keeps the reference form open with its values (the read-only refusal
// silent, any other failure told once), the notes editor keeps the newest
// draft while older saves finish, stored notes are shown sanitised, and after
// a failed read the view says so and writes nothing.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { byRole, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { READ_ONLY_MESSAGE } from '../../db';
import type { ContentChange, ResearchContent } from '../contentWriter';
import { RichTextArea } from '../../ui/richtext/RichTextArea';
import { useNotesDraft } from './editing';
import { EvidenceContentView, type EvidenceContent, type EvidenceViewAdapter } from './EvidenceContentView';

const NOTES = 'notes placeholder';
let pending: { change: ContentChange; resolve: (c: ResearchContent) => void; reject: (e: Error) => void }[] = [];
const write = vi.fn(
  (change: ContentChange) => new Promise<ResearchContent>((resolve, reject) => pending.push({ change, resolve, reject })),
);

const adapter: EvidenceViewAdapter = {
  target: { sectionId: 'sec-1' },
  breadcrumb: 'Course Notes',
  pubmedTerm: 'x',
  pubmedTitle: 'Search PubMed',
  readPapers: async () => [],
  write,
  uploadTarget: { customSectionId: 'sec-1', context: 'evidence' },
  formOnEveryTab: true,
  formVariant: 'section',
  notesHeading: null,
  notesPlaceholder: NOTES,
  unreadable: 'The content of this section could not be read.',
};
const content = (over: Partial<EvidenceContent> = {}): EvidenceContent => ({ papers: [], references: [], notes: '', ...over });
const field = (label: string) => [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)!.querySelector('input')!;
const settle = () => act(async () => undefined);

beforeEach(() => {
  resetStore();
  pending = [];
  write.mockClear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('the reference form', () => {
  it.each([
    ['2019', '2019'],
    ['20x9', '209'],
    ['abcd', ''],
    ['  2021 ', '2021'],
  ])('the Year field typed %j holds %j', (typed, held) => {
    mount(<EvidenceContentView adapter={adapter} content={content()} onBack={() => undefined} />);
    click(byRole('button', '+ Add Reference'));
    typeInto(field('Year'), typed);
    expect(field('Year').value).toBe(held);
  });
});

describe('a refused reference write', () => {
  it.each([
    ['the read-only refusal', READ_ONLY_MESSAGE, 0],
    ['any other failure', 'The change was not saved: disk full.', 1],
  ])('%s keeps the form open with its values (boxes shown: %s)', async (_name, message, boxes) => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    mount(<EvidenceContentView adapter={adapter} content={content()} onBack={() => undefined} />);
    click(byRole('button', '+ Add Reference'));
    typeInto(field('Title *'), 'Kept title');
    typeInto(field('Authors'), 'Roe A');
    click(byRole('button', 'Add Reference'));
    expect(pending[0].change).toEqual({ kind: 'appendRef', form: expect.objectContaining({ title: 'Kept title', authors: 'Roe A' }) });
    await act(async () => pending[0].reject(new Error(message)));
    expect(field('Title *').value).toBe('Kept title');
    expect(field('Authors').value).toBe('Roe A');
    expect(alert).toHaveBeenCalledTimes(boxes);
    if (boxes) expect(alert).toHaveBeenCalledWith(message);
  });

  it('a write that succeeds closes and empties the form', async () => {
    mount(<EvidenceContentView adapter={adapter} content={content()} onBack={() => undefined} />);
    click(byRole('button', '+ Add Reference'));
    typeInto(field('Title *'), 'Saved title');
    click(byRole('button', 'Add Reference'));
    await act(async () => pending[0].resolve({ evidence: [], notes: '', videoLinks: [] }));
    expect(document.querySelector('[data-reference-form]')).toBeNull();
  });
});

function NotesHarness({ stored }: { stored: string }) {
  const [draft, setDraft] = useNotesDraft('sec-1', stored, write);
  return <RichTextArea value={draft} onChange={setDraft} placeholder={NOTES} />;
}

it('the notes editor keeps the newest draft while older saves finish and the stored text follows them', async () => {
  const view = mount(<NotesHarness stored="stored" />);
  const area = document.querySelector<HTMLElement>(`[aria-placeholder="${NOTES}"]`)!;
  expect(area.innerHTML).toBe('stored');
  for (const draft of ['a', 'ab', 'abc']) {
    area.innerHTML = draft;
    act(() => void area.dispatchEvent(new Event('input', { bubbles: true })));
  }
  expect(pending.map((p) => p.change)).toEqual(['a', 'ab', 'abc'].map((notes) => ({ kind: 'setNotes', notes })));
  // The first save ends and the stored text becomes its older value: the area keeps the newest draft.
  await act(async () => pending[0].resolve({ evidence: [], notes: 'a', videoLinks: [] }));
  view.rerender(<NotesHarness stored="a" />);
  expect(area.innerHTML).toBe('abc');
  await act(async () => pending[1].resolve({ evidence: [], notes: 'ab', videoLinks: [] }));
  await act(async () => pending[2].resolve({ evidence: [], notes: 'abc', videoLinks: [] }));
  view.rerender(<NotesHarness stored="abc" />);
  expect(area.innerHTML).toBe('abc');
  // With no save of its own under way, a stored change from elsewhere (a pull) shows.
  view.rerender(<NotesHarness stored="pulled" />);
  expect(area.innerHTML).toBe('pulled');
});

it('stored reference notes are shown sanitised: an <img onerror> never runs', async () => {
  const ran = vi.fn();
  (window as { ranHandler?: () => void }).ranHandler = ran;
  const refs = [{ id: 1, title: 'T', authors: '', journal: '', year: '', url: '', level: '', notes: '<b>bold</b><img src="x" onerror="window.ranHandler()">' }];
  mount(<EvidenceContentView adapter={adapter} content={content({ references: refs })} onBack={() => undefined} />);
  click(byRole('tab', 'References (1)'));
  const notes = document.querySelector('[data-reference-notes]')!;
  expect(notes.querySelector('b')?.textContent).toBe('bold');
  expect(notes.querySelector('[onerror]')).toBeNull();
  await settle();
  expect(ran).not.toHaveBeenCalled();
});

it('after a failed read the view says so and refuses its saves', async () => {
  mount(<EvidenceContentView adapter={adapter} content={null} onBack={() => undefined} />);
  expect(byRole('alert').textContent).toBe('The content of this section could not be read.');
  expect((byRole('button', '+ Add Reference') as HTMLButtonElement).disabled).toBe(true);
  click(byRole('tab', 'Notes'));
  const area = document.querySelector<HTMLElement>(`[aria-placeholder="${NOTES}"]`)!;
  area.innerHTML = 'typed';
  act(() => void area.dispatchEvent(new Event('input', { bubbles: true })));
  await settle();
  expect(write).not.toHaveBeenCalled();
});
