// @vitest-environment jsdom
// The section editor and card driven as a user does: exits that save (once
// each), exits that do not, paste, the format menu's size rewrite, the
// placeholder, the lock chip, and a closed card's unmounted body.
import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialStoreFields, useStore } from '../../store';
import { allByRole, byRole, byText, click, mount, unmountAll } from '../../ui/testing/dom';
import { SectionCard } from '../../ui/SectionCard';
import { EDITOR_PLACEHOLDER, SectionEditor } from './SectionEditor';

let saves: string[] = [];
const area = () => byRole('textbox');
const editButton = () => byRole('button', 'Edit');

function Field({ initial = '<p>Supine</p>' }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <SectionEditor
        value={value}
        onSave={(html) => {
          saves.push(html);
          setValue(html);
        }}
        lockEntityId="p1"
        lockField="s1:setup"
      />
      <button type="button">Elsewhere</button>
    </>
  );
}

function leaveArea(to: Element | null) {
  act(() => void area().dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: to })));
}

function typeHtml(html: string) {
  act(() => {
    area().innerHTML = html;
    area().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function rightClick(el: Element) {
  act(() => void el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: 40, clientY: 50 })));
}

function selectAllIn(el: Element) {
  const range = document.createRange();
  range.selectNodeContents(el);
  const sel = window.getSelection()!;
  sel.removeAllRanges();
  sel.addRange(range);
}

beforeEach(() => {
  saves = [];
  useStore.setState({ ...initialStoreFields(), setEditingTarget: vi.fn() });
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('SectionEditor', () => {
  it('shows the cleaned value; a value of tags only shows the placeholder', () => {
    const view = mount(<Field initial={'<p>Lateral <img src=x onerror="alert(1)"></p>'} />);
    expect(view.container.querySelector('.section-editor-content')?.innerHTML).not.toContain('onerror');
    view.unmount();
    for (const blank of ['<p></p>', '<p><br></p>', '  ', '<div><span> </span></div>']) {
      const v = mount(<Field initial={blank} />);
      expect(byText(EDITOR_PLACEHOLDER, v.container)).toBeTruthy();
      v.unmount();
    }
  });

  it('saves exactly once per exit by "Save changes" or by leaving the area, changed or not', () => {
    mount(<Field />);
    click(editButton());
    expect(area().innerHTML).toBe('<p>Supine</p>');
    typeHtml('<p>Prone</p>');
    click(byRole('button', 'Save changes'));
    expect(saves).toEqual(['<p>Prone</p>']);
    expect(allByRole('textbox')).toHaveLength(0);
    expect(byText('Prone')).toBeTruthy();

    click(editButton());
    leaveArea(byRole('button', 'Elsewhere'));
    expect(saves).toEqual(['<p>Prone</p>', '<p>Prone</p>']);
    expect(allByRole('textbox')).toHaveLength(0);
  });

  it('the buttons keep the focus in the area, so pressing them never runs the leave-save first', () => {
    mount(<Field />);
    click(editButton());
    for (const name of ['Cancel', 'Save changes']) {
      const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 });
      act(() => void byRole('button', name).dispatchEvent(press));
      expect(press.defaultPrevented, name).toBe(true);
    }
  });

  it('"Cancel" ends the editing without a save and keeps the old value', () => {
    mount(<Field />);
    click(editButton());
    typeHtml('<p>Changed</p>');
    click(byRole('button', 'Cancel'));
    expect(saves).toEqual([]);
    expect(byText('Supine')).toBeTruthy();
  });

  it('a right-click opens the format menu and moving into it does not save', () => {
    mount(<Field />);
    click(editButton());
    rightClick(area());
    const menu = byRole('menu', 'Format');
    expect(allByRole('menuitem', undefined, menu).map((b) => b.textContent)).toEqual([
      ' Bold',
      ' Italic',
      ' Underline',
      'Highlight',
      '✕ Remove highlight',
      'Font Size ›',
      'Font Color ›',
    ]);
    leaveArea(byRole('menuitem', 'Font Size ›'));
    click(byRole('menuitem', 'Font Size ›'));
    expect(allByRole('menuitem', undefined, byRole('menu', 'Font Size')).map((b) => b.textContent)).toEqual([
      '12px',
      '13px',
      '14px',
      '16px',
      '18px',
      '20px',
    ]);
    click(byRole('menuitem', 'Font Size ›'));
    expect(allByRole('menu', 'Font Size')).toHaveLength(0);
    expect(saves).toEqual([]);
    expect(allByRole('textbox')).toHaveLength(1);
  });

  it('a font size becomes a styled span, with no <font> left', () => {
    // The browser's command wraps the selection in <font size="4">; jsdom has none, so it is played here.
    const exec = vi.fn((command: string, _ui?: boolean, value?: string) => {
      if (command !== 'fontSize') return false;
      const range = window.getSelection()!.getRangeAt(0);
      const font = document.createElement('font');
      font.setAttribute('size', String(value));
      font.appendChild(range.extractContents());
      range.insertNode(font);
      return true;
    });
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    mount(<Field initial="<p>Big words</p>" />);
    click(editButton());
    selectAllIn(area().querySelector('p')!);
    rightClick(area());
    click(byRole('menuitem', 'Font Size ›'));
    click(byRole('menuitem', '18px'));
    expect(exec).toHaveBeenCalledWith('fontSize', false, '4');
    expect(area().querySelector('font')).toBeNull();
    const span = area().querySelector('span');
    expect(span?.style.fontSize).toBe('18px');
    expect(span?.textContent).toBe('Big words');
    expect(allByRole('menu')).toHaveLength(0);
    click(byRole('button', 'Save changes'));
    expect(saves[0]).not.toContain('<font');
  });

  it('a paste inserts the clipboard’s plain text only; Tab inserts a tab', () => {
    mount(<Field initial="" />);
    click(editButton());
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(paste, 'clipboardData', {
      value: { getData: (kind: string) => (kind === 'text/plain' ? 'Plain words' : '<b style="color:red">Plain words</b>') },
    });
    act(() => void area().dispatchEvent(paste));
    expect(paste.defaultPrevented).toBe(true);
    const tab = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    act(() => void area().dispatchEvent(tab));
    expect(tab.defaultPrevented).toBe(true);
    expect(area().innerHTML).toBe('Plain words\t');
  });

  it('tab spans of pasted office text become plain tabs when editing starts', () => {
    mount(<Field initial={'<p>A<span class="Apple-tab-span">    </span>B<span>\t</span>C</p>'} />);
    click(editButton());
    expect(area().innerHTML).toBe('<p>A\tB\tC</p>');
  });

  it('while another member holds the field, the chip names them and Edit is gone', () => {
    useStore.setState({
      activeScope: 'workspace',
      authUser: { id: 'me', email: 'me@example.test', name: 'Me', role: 'surgeon' },
      workspacePresence: [{ userId: 'u2', name: 'Dr Bo', at: 0, editing: { entity: 'procedure', entityId: 'p1', field: 's1:setup', at: Date.now() } }],
    });
    mount(<Field />);
    expect(allByRole('button', 'Edit')).toHaveLength(0);
    const chip = byText('Dr Bo is editing');
    expect(chip.title).toBe('Dr Bo is editing this right now — it unlocks when they finish.');
  });
});

describe('SectionCard', () => {
  function Counter() {
    const [n, setN] = useState(0);
    return (
      <button type="button" onClick={() => setN(n + 1)}>
        count {n}
      </button>
    );
  }

  it('toggles from the header but not from its extra controls, and unmounts a closed body', () => {
    const extra = vi.fn();
    mount(
      <SectionCard title="Positioning" badge="SURGEON PREFERENCE" badgeType="override" headerExtra={<button onClick={extra}>Add</button>}>
        <Counter />
      </SectionCard>,
    );
    const header = byRole('button', 'PositioningSURGEON PREFERENCEAdd▾');
    expect(header.getAttribute('aria-expanded')).toBe('true');
    expect(byText('SURGEON PREFERENCE').className).toContain('override');
    click(byRole('button', 'count 0'));
    expect(byRole('button', 'count 1')).toBeTruthy();
    click(byRole('button', 'Add'));
    expect(extra).toHaveBeenCalledTimes(1);
    expect(header.getAttribute('aria-expanded')).toBe('true');
    click(header);
    expect(header.getAttribute('aria-expanded')).toBe('false');
    expect(allByRole('button', 'count 1')).toHaveLength(0);
    act(() => void header.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })));
    // The body mounts anew: its own state started over.
    expect(byRole('button', 'count 0')).toBeTruthy();
  });

  it.each([
    ['shared', 'shared'],
    ['override', 'override'],
    ['anything else', 'shared'],
  ])('a badge of kind %s is drawn as %s; no badge text, no badge', (kind, drawn) => {
    const view = mount(<SectionCard title="T" badge="SHARED" badgeType={kind} defaultOpen={false} />);
    expect(view.container.querySelector('.section-badge')?.className).toBe(`section-badge ${drawn}`);
    expect(view.container.querySelector('.section-card-body')).toBeNull();
    view.unmount();
    const bare = mount(<SectionCard title="T" />);
    expect(bare.container.querySelector('.section-badge')).toBeNull();
  });
});
