// @vitest-environment jsdom
// The Links page over the page's real browser storage: reading the stored
// lists (tables of damaged values), favicons, adding with its form rules,
// deleting and hiding with the confirmation, and opening in the browser.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { allByRole, byRole, byText, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { CUSTOM_LINKS_KEY, HIDDEN_DEFAULT_LINKS_KEY, faviconUrlFor, readStoredList } from './linkStorage';
import { LinksPage } from './LinksPage';

const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? 'null');
const settle = () => act(async () => await new Promise((r) => setTimeout(r, 0)));

let opened: string[];
const recordOpened = (e: MouseEvent) => {
  const a = (e.target as Element).closest('a');
  if (a?.target === '_blank') {
    opened.push(a.href);
    e.preventDefault();
  }
};
let confirmSpy: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  opened = [];
  document.addEventListener('click', recordOpened);
  confirmSpy = vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  unmountAll();
  document.removeEventListener('click', recordOpened);
  confirmSpy.mockRestore();
});

const field = (label: string) => {
  const input = [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)?.querySelector('input');
  if (!input) throw new Error(`no field ${label}`);
  return input;
};
const sectionOf = (name: string) => document.querySelector(`section[aria-label="${name}"]`) as HTMLElement;

describe('stored lists', () => {
  it.each([
    ['missing', null],
    ['not JSON', '{oops'],
    ['an object', '{"id":"x"}'],
    ['a number', '42'],
    ['null', 'null'],
  ])('a value that is %s reads as an empty list', (_case, value) => {
    if (value !== null) localStorage.setItem('k', value);
    expect(readStoredList('k')).toEqual([]);
  });

  it('a write the browser refuses is ignored', async () => {
    const { writeStoredList } = await import('./linkStorage');
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => writeStoredList('k', [1])).not.toThrow();
    setItem.mockRestore();
  });
});

describe('faviconUrlFor', () => {
  it.each([
    ['uptodate.com', 'https://www.google.com/s2/favicons?domain=uptodate.com&sz=32'],
    ['HTTP://Example.org/a?b=1', 'https://www.google.com/s2/favicons?domain=example.org&sz=32'],
    ['https://www.orthobullets.com/user/dashboard?id=all', 'https://www.google.com/s2/favicons?domain=www.orthobullets.com&sz=32'],
    ['http://[bad', null],
    ['', null],
  ])('%j', (url, expected) => {
    expect(faviconUrlFor(url)).toBe(expected);
  });
});

describe('the Links page', () => {
  it('shows the three reference links in order and the empty text of My Links', () => {
    mount(<LinksPage />);
    expect([...document.querySelectorAll('section h3')].map((h) => h.textContent)).toEqual(['Reference', 'My Links']);
    expect([...sectionOf('Reference').querySelectorAll('.link-row-label')].map((e) => e.textContent)).toEqual(['ABOS KSB', 'ResStudy', 'Orthobullets']);
    expect(byText('No custom links yet — click "Add Link" above to add one.')).toBeTruthy();
  });

  it('over a damaged list, saving with Enter writes a fresh list with only the new link', () => {
    localStorage.setItem(CUSTOM_LINKS_KEY, 'not json at all');
    vi.spyOn(Date, 'now').mockReturnValue(1765000000000);
    mount(<LinksPage />);
    click(byRole('button', 'Add Link'));
    expect(document.activeElement).toBe(field('Label'));
    typeInto(field('Label'), '  UpToDate ');
    typeInto(field('URL'), ' uptodate.com  ');
    pressKey('Enter', field('URL'));
    vi.mocked(Date.now).mockRestore();
    expect(stored(CUSTOM_LINKS_KEY)).toEqual([{ id: 'link_1765000000000', label: 'UpToDate', url: 'uptodate.com' }]);
    expect(document.querySelector('.links-form')).toBeNull();
    expect([...sectionOf('My Links').querySelectorAll('.link-row-label')].map((e) => e.textContent)).toEqual(['UpToDate']);
    const favicon = sectionOf('My Links').querySelector('img');
    expect(favicon?.getAttribute('src')).toBe('https://www.google.com/s2/favicons?domain=uptodate.com&sz=32');
  });

  it.each([
    ['a blank label', '   ', 'uptodate.com'],
    ['a blank URL', 'UpToDate', ' '],
  ])('with %s Save is unusable and Enter does nothing', (_case, label, url) => {
    mount(<LinksPage />);
    click(byRole('button', 'Add Link'));
    typeInto(field('Label'), label);
    typeInto(field('URL'), url);
    expect((byRole('button', 'Save') as HTMLButtonElement).disabled).toBe(true);
    pressKey('Enter', field('Label'));
    expect(document.querySelector('.links-form')).not.toBeNull();
    expect(localStorage.getItem(CUSTOM_LINKS_KEY)).toBeNull();
  });

  it('Escape and Cancel clear the fields and close the form; Add Link toggles it', () => {
    mount(<LinksPage />);
    click(byRole('button', 'Add Link'));
    typeInto(field('Label'), 'X');
    pressKey('Escape', field('Label'));
    expect(document.querySelector('.links-form')).toBeNull();
    click(byRole('button', 'Add Link'));
    expect(field('Label').value).toBe('');
    typeInto(field('URL'), 'x.org');
    click(byRole('button', 'Cancel'));
    expect(document.querySelector('.links-form')).toBeNull();
    click(byRole('button', 'Add Link'));
    expect(field('URL').value).toBe('');
    click(byRole('button', 'Add Link'));
    expect(document.querySelector('.links-form')).toBeNull();
  });

  it('deletes a user link only after the confirmation', async () => {
    const links = [
      { id: 'link_1', label: 'A', url: 'a.org' },
      { id: 'link_2', label: 'B', url: 'b.org' },
    ];
    localStorage.setItem(CUSTOM_LINKS_KEY, JSON.stringify(links));
    mount(<LinksPage />);
    const removeB = () => allByRole('button', 'Remove link', sectionOf('My Links'))[1];
    confirmSpy.mockReturnValueOnce(false);
    click(removeB());
    await settle();
    expect(confirmSpy).toHaveBeenLastCalledWith('Delete link "B"?');
    expect(stored(CUSTOM_LINKS_KEY)).toEqual(links);
    click(removeB());
    await settle();
    expect(stored(CUSTOM_LINKS_KEY)).toEqual([links[0]]);
    expect([...sectionOf('My Links').querySelectorAll('.link-row-label')].map((e) => e.textContent)).toEqual(['A']);
  });

  it('hiding all three reference links shows the removed text and leaves the user links alone', async () => {
    const mine = [{ id: 'link_1', label: 'Mine', url: 'mine.org' }];
    localStorage.setItem(CUSTOM_LINKS_KEY, JSON.stringify(mine));
    mount(<LinksPage />);
    for (const label of ['ABOS KSB', 'ResStudy', 'Orthobullets']) {
      click(allByRole('button', 'Remove link', sectionOf('Reference'))[0]);
      await settle();
      expect(confirmSpy).toHaveBeenLastCalledWith(`Remove "${label}" from your links?`);
    }
    expect(stored(HIDDEN_DEFAULT_LINKS_KEY)).toEqual(['default_abos', 'default_resstudy', 'default_orthobullets']);
    expect(byText("You've removed all reference links.")).toBeTruthy();
    expect(stored(CUSTOM_LINKS_KEY)).toEqual(mine);
    expect([...sectionOf('My Links').querySelectorAll('.link-row-label')].map((e) => e.textContent)).toEqual(['Mine']);
  });

  it('reads the hidden list when created: a hidden link stays hidden', () => {
    localStorage.setItem(HIDDEN_DEFAULT_LINKS_KEY, JSON.stringify(['default_resstudy', 7]));
    mount(<LinksPage />);
    expect([...sectionOf('Reference').querySelectorAll('.link-row-label')].map((e) => e.textContent)).toEqual(['ABOS KSB', 'Orthobullets']);
  });

  it('a bare host name opens its secure address, from the row and from Open; an unparsable URL shows the link icon', async () => {
    localStorage.setItem(
      CUSTOM_LINKS_KEY,
      JSON.stringify([
        { id: 'link_1', label: 'UpToDate', url: 'uptodate.com' },
        { id: 'link_2', label: 'Broken', url: 'http://[bad' },
      ]),
    );
    mount(<LinksPage />);
    const mineRows = sectionOf('My Links').querySelectorAll('.link-row');
    click(byRole('button', 'Open', mineRows[0]));
    await settle();
    click(mineRows[0].querySelector('.link-row-main')!);
    await settle();
    expect(opened).toEqual(['https://uptodate.com/', 'https://uptodate.com/']);
    expect(mineRows[0].querySelector('.link-row-main')?.getAttribute('title')).toBe('Open UpToDate');
    expect(mineRows[1].querySelector('img')).toBeNull();
    expect(mineRows[1].querySelector('svg.link-row-icon')).not.toBeNull();
  });

  it('a favicon that fails to load gives way to the link icon', () => {
    mount(<LinksPage />);
    const row = sectionOf('Reference').querySelector('.link-row')!;
    act(() => void row.querySelector('img')!.dispatchEvent(new Event('error')));
    expect(row.querySelector('img')).toBeNull();
    expect(row.querySelector('svg.link-row-icon')).not.toBeNull();
  });
});
