// @vitest-environment jsdom
// The searchable select of the export dialogs, driven as a user does: open,
// type, choose with a mouse press, clear, press outside.
import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { allByRole, byRole, byText, click, mount, mouseDown, typeInto, unmountAll } from './testing/dom';
import { SearchableSelect, type SelectOption } from './SearchableSelect';

const SURGEONS: SelectOption[] = [
  { value: 'dr_kestrin', label: 'Dr. Kestrin' },
  { value: 'dr_halvard', label: 'Dr. Halvard' },
  { value: 'dr_osei', label: 'Dr. Osei-Kestrel' },
];

let changes: string[] = [];
function Field(props: { initial?: string; emptyLabel?: string; listMaxHeight?: number; disabled?: boolean }) {
  const [value, setValue] = useState(props.initial ?? '');
  return (
    <SearchableSelect
      options={SURGEONS}
      value={value}
      onChange={(v) => {
        changes.push(v);
        setValue(v);
      }}
      placeholder="Choose a surgeon"
      emptyLabel={props.emptyLabel}
      listMaxHeight={props.listMaxHeight}
      disabled={props.disabled}
      ariaLabel="Surgeon"
    />
  );
}

const box = () => byRole('combobox');
const input = () => box().querySelector('input') as HTMLInputElement;
const entries = () => allByRole('option').map((o) => o.textContent);
const listOpen = () => allByRole('listbox').length === 1;

afterEach(() => {
  unmountAll();
  changes = [];
});

describe('SearchableSelect', () => {
  it.each([
    ['the chosen label', { initial: 'dr_halvard' }, 'Dr. Halvard', false, '×'],
    ['the empty label, muted', { emptyLabel: 'Any surgeon' }, 'Any surgeon', true, '▾'],
    ['the placeholder, muted', {}, 'Choose a surgeon', true, '▾'],
  ])('closed, shows %s', (_case, props, text, muted, mark) => {
    mount(<Field {...props} />);
    const label = box().querySelector('span')!;
    expect(label.textContent).toBe(text);
    expect(label.style.color === 'var(--text-muted, #94a3b8)').toBe(muted);
    expect(label.style.textOverflow).toBe('ellipsis');
    expect(box().style.height).toBe('36px');
    expect(box().lastElementChild!.textContent).toBe(mark);
  });

  it('opens into a focused search field over the list, the chosen entry bold on the accent', () => {
    mount(<Field initial="dr_osei" emptyLabel="Any surgeon" />);
    click(box());
    expect(input().placeholder).toBe('Type to search…');
    expect(document.activeElement).toBe(input());
    expect(entries()).toEqual(['Any surgeon', 'Dr. Kestrin', 'Dr. Halvard', 'Dr. Osei-Kestrel']);
    const chosen = byRole('option', 'Dr. Osei-Kestrel');
    expect(chosen.style).toMatchObject({ fontWeight: '600', background: 'var(--accent-light, #dbeafe)' });
    expect(byRole('option', 'Dr. Kestrin').style.fontWeight).toBe('400');
    expect(byRole('listbox').style.maxHeight).toBe('220px');
  });

  it('narrows to the labels containing the typed text, case ignored; chooses with a press and closes', () => {
    mount(<Field emptyLabel="Any surgeon" />);
    click(box());
    typeInto(input(), 'KESTR');
    expect(entries()).toEqual(['Any surgeon', 'Dr. Kestrin', 'Dr. Osei-Kestrel']);
    mouseDown(byRole('option', 'Dr. Osei-Kestrel'));
    expect(changes).toEqual(['dr_osei']);
    expect(listOpen()).toBe(false);
    expect(box().textContent).toContain('Dr. Osei-Kestrel');
    // The typed text is gone when it opens again.
    click(box());
    expect(input().value).toBe('');
  });

  it('shows "No matches" in italics when nothing matches; the empty entry stays choosable', () => {
    mount(<Field initial="dr_kestrin" emptyLabel="Any surgeon" />);
    click(box());
    typeInto(input(), 'zz');
    expect(byText('No matches').style.fontStyle).toBe('italic');
    expect(entries()).toEqual(['Any surgeon']);
    mouseDown(byRole('option', 'Any surgeon'));
    expect(changes).toEqual(['']);
    expect(box().textContent).toContain('Any surgeon');
  });

  it('"×" clears the value without opening the list', () => {
    mount(<Field initial="dr_halvard" />);
    click(byRole('button', 'Clear'));
    expect(changes).toEqual(['']);
    expect(listOpen()).toBe(false);
    expect(box().textContent).toBe('Choose a surgeon▾');
  });

  it('closes on a press outside the field, and keeps the value', () => {
    mount(<Field initial="dr_halvard" listMaxHeight={200} />);
    click(box());
    expect(byRole('listbox').style.maxHeight).toBe('200px');
    mouseDown(input());
    expect(listOpen()).toBe(true);
    mouseDown(document.body);
    expect(listOpen()).toBe(false);
    expect(changes).toEqual([]);
  });

  it('disabled: at 45 % opacity, no list on a click or a key, no "×" to clear', () => {
    mount(<Field initial="dr_halvard" disabled />);
    expect(box().getAttribute('aria-label')).toBe('Surgeon');
    expect((box().parentElement as HTMLElement).style.opacity).toBe('0.45');
    expect(box().getAttribute('aria-disabled')).toBe('true');
    click(box());
    box().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(listOpen()).toBe(false);
    expect(allByRole('button', 'Clear')).toHaveLength(0);
    expect(box().textContent).toBe('Dr. Halvard▾');
  });

  it('works from the keyboard: arrows move through the entries from the chosen one, Enter chooses, Escape closes', () => {
    mount(<Field initial="dr_kestrin" emptyLabel="Any surgeon" />);
    act(() => void box().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(listOpen()).toBe(true);
    const key = (k: string) => act(() => void input().dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
    const pointed = () => allByRole('option').find((o) => o.dataset.active)?.textContent;
    key('ArrowDown');
    expect(pointed()).toBe('Dr. Halvard');
    expect(input().getAttribute('aria-activedescendant')).toBe(allByRole('option')[2].id);
    key('ArrowDown');
    key('ArrowDown');
    expect(pointed()).toBe('Any surgeon');
    key('ArrowUp');
    expect(pointed()).toBe('Dr. Osei-Kestrel');
    key('Enter');
    expect(changes).toEqual(['dr_osei']);
    expect(listOpen()).toBe(false);

    // Typing narrows, and the arrows walk the narrowed list.
    click(box());
    typeInto(input(), 'kest');
    expect(entries()).toEqual(['Any surgeon', 'Dr. Kestrin', 'Dr. Osei-Kestrel']);
    key('ArrowDown');
    expect(pointed()).toBe('Any surgeon');
    key('ArrowDown');
    expect(pointed()).toBe('Dr. Kestrin');
    key('Enter');
    expect(changes).toEqual(['dr_osei', 'dr_kestrin']);
    click(box());
    key('Escape');
    expect(listOpen()).toBe(false);
    expect(changes).toEqual(['dr_osei', 'dr_kestrin']);
  });
});
