// @vitest-environment jsdom
// The rich text area as a user drives it: placeholder, cleaned values, typing
// that keeps the element, and the "Format Text" popover's placement, closing
// and choices on a selection, on a bare caret and on no selection at all.
import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { byRole, byText, click, mouseDown, mount, pressKey, unmountAll } from '../testing/dom';
import { RichTextArea } from './RichTextArea';
import { popoverPosition } from './formatOptions';

let changes: string[] = [];
let blurs: string[] = [];
const area = () => byRole('textbox');
const popover = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="Format Text"]');
const fontList = () => popover()!.querySelector<HTMLSelectElement>('select[aria-label="Font"]')!;

function Field({ initial = '' }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <RichTextArea
        value={value}
        placeholder="Add a note…"
        onChange={(html) => {
          changes.push(html);
          setValue(html);
        }}
        onBlur={(html) => blurs.push(html)}
      />
      <button type="button">Elsewhere</button>
    </>
  );
}

function typeHtml(el: HTMLElement, html: string) {
  act(() => {
    el.innerHTML = html;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Selects `text` inside the area (or puts the caret after it when `caret`). */
function select(text: string, caret = false) {
  const node = [...area().querySelectorAll('*'), area()]
    .flatMap((el) => [...el.childNodes])
    .find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.includes(text))!;
  const start = node.textContent!.indexOf(text);
  const range = document.createRange();
  range.setStart(node, caret ? start + text.length : start);
  range.setEnd(node, start + text.length);
  const sel = window.getSelection()!;
  sel.removeAllRanges();
  sel.addRange(range);
}

function rightClick(el: Element, x = 100, y = 100) {
  let event!: MouseEvent;
  act(() => {
    event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y });
    el.dispatchEvent(event);
  });
  return event;
}

afterEach(() => {
  unmountAll();
  changes = [];
  blurs = [];
  window.getSelection()?.removeAllRanges();
});

describe('RichTextArea content', () => {
  it('shows its placeholder only while empty', () => {
    mount(<Field />);
    expect(area().matches(':empty')).toBe(true);
    expect(area().dataset.placeholder).toBe('Add a note…');
    const rule = document.getElementById('selvane-rich-text-styles')?.textContent ?? '';
    expect(rule).toContain('[data-rta]:empty::before');
    expect(rule).toContain('#9ca3af');
    typeHtml(area(), 'a');
    expect(area().matches(':empty')).toBe(false);
    expect(changes).toEqual(['a']);
  });

  it.each([
    ['<p>Supine</p><script>alert(1)</script>', '<p>Supine</p>'],
    ['<b onclick="x()">Bold</b>', '<b>Bold</b>'],
    ['', ''],
  ])('shows %s cleaned as %s', (value, shown) => {
    mount(<RichTextArea value={value} />);
    expect(area().innerHTML).toBe(shown);
  });

  it('keeps the typed nodes (and so the caret) while the value follows the typing', () => {
    mount(<Field initial="<p>Supine</p>" />);
    const para = area().firstChild!;
    act(() => {
      para.appendChild(document.createTextNode(' position'));
      area().dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(changes).toEqual(['<p>Supine position</p>']);
    expect(area().firstChild).toBe(para);
  });

  it('replaces its content when a different value arrives, and reports the HTML on leave', () => {
    const m = mount(<RichTextArea value="<p>One</p>" onBlur={(h) => blurs.push(h)} />);
    m.rerender(<RichTextArea value="<p>Two</p>" onBlur={(h) => blurs.push(h)} />);
    expect(area().innerHTML).toBe('<p>Two</p>');
    act(() => void area().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(blurs).toEqual(['<p>Two</p>']);
  });

  it('draws at rows x 22 px, with given style entries laid over its own', () => {
    mount(<RichTextArea rows={3} style={{ fontSize: 15 }} />);
    expect(area().style.minHeight).toBe('66px');
    expect(area().style.fontSize).toBe('15px');
    expect(area().style.lineHeight).toBe('1.65');
  });
});

describe('Format Text popover', () => {
  it.each([
    // pointer x, y, window w, h -> left, top
    [100, 100, 1024, 700, 104, 104],
    [1000, 100, 1024, 700, 746, 104],
    [100, 600, 1024, 700, 104, 326],
    [100, 200, 1024, 300, 104, 8],
    [1020, 690, 1024, 700, 746, 416],
  ])('at (%i, %i) in %ix%i opens at left %i, top %i', (x, y, w, h, left, top) => {
    expect(popoverPosition(x, y, w, h)).toEqual({ left, top });
  });

  it.each([
    // pointer x, y, window w, h, measured w, h -> left, top; the popover ends inside the window
    [100, 440, 1024, 700, 270, 267, 104, 169],
    [100, 420, 1024, 700, 270, 267, 104, 424],
    [1020, 690, 1024, 700, 270, 267, 746, 419],
    [5, 5, 300, 200, 270, 267, 9, 8],
  ])('at (%i, %i) in %ix%i a %ix%i popover opens at left %i, top %i', (x, y, w, h, pw, ph, left, top) => {
    expect(popoverPosition(x, y, w, h, { width: pw, height: ph })).toEqual({ left, top });
  });

  it('opens at the pointer inside the window, with the browser menu suppressed', () => {
    mount(<Field initial="<p>Supine</p>" />);
    const event = rightClick(area(), window.innerWidth - 5, window.innerHeight - 5);
    expect(event.defaultPrevented).toBe(true);
    const p = popover()!;
    expect(p.textContent).toContain('Format Text');
    expect(parseInt(p.style.left, 10) + 270).toBeLessThanOrEqual(window.innerWidth);
    expect(parseInt(p.style.top, 10) + 240).toBeLessThanOrEqual(window.innerHeight);
  });

  it.each([
    ['Escape', () => pressKey('Escape')],
    ['a press outside', () => mouseDown(byRole('button', 'Elsewhere'))],
  ])('closes on %s', (_, gesture) => {
    mount(<Field initial="<p>Supine</p>" />);
    rightClick(area());
    gesture();
    expect(popover()).toBeNull();
  });

  it('stays open on a press inside and keeps the focus where it was', () => {
    mount(<Field initial="<p>Supine</p>" />);
    rightClick(area());
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    act(() => void byRole('button', 'XL').dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(popover()).not.toBeNull();
  });

  it('lists its choices: six fonts after "Select font…", six sizes, twelve colours, seven highlights', () => {
    mount(<Field />);
    rightClick(area());
    const fonts = [...fontList().querySelectorAll('option')].map((o) => o.textContent);
    expect(fonts).toEqual(['Select font…', 'Default', 'Arial', 'Georgia', 'Times New Roman', 'Courier New', 'Helvetica']);
    const buttons = [...popover()!.querySelectorAll('button')];
    expect(buttons.filter((b) => b.getAttribute('aria-label')?.startsWith('Text color'))).toHaveLength(12);
    expect(buttons.filter((b) => b.getAttribute('aria-label')?.startsWith('Highlight'))).toHaveLength(7);
    expect(['XS', 'S', 'M', 'L', 'XL', 'XXL'].map((s) => byRole('button', s).style.fontSize)).toEqual([
      '9px', '10px', '11px', '12px', '13px', '14px',
    ]);
    expect(byRole('button', 'Text color #ffffff').style.border).toContain('rgb(209, 213, 219)');
    expect(byRole('button', 'Highlight None').textContent).toBe('∅');
  });

  it.each([
    ['size XL', () => click(byRole('button', 'XL')), '<p>Put <span style="font-size: 21px;">patient</span> supine</p>'],
    [
      'font Georgia',
      () => {
        const list = fontList();
        act(() => {
          list.value = 'Georgia, serif';
          list.dispatchEvent(new Event('change', { bubbles: true }));
        });
      },
      '<p>Put <span style="font-family: Georgia, serif;">patient</span> supine</p>',
    ],
  ])('%s wraps the selection in a span and reports once', (_, choose, html) => {
    mount(<Field initial="<p>Put patient supine</p>" />);
    select('patient');
    rightClick(area());
    choose();
    expect(area().innerHTML).toBe(html);
    expect(changes).toEqual([html]);
    expect(popover()).toBeNull();
    const caret = window.getSelection()!.getRangeAt(0);
    expect(caret.collapsed).toBe(true);
    expect(caret.startContainer.childNodes[caret.startOffset - 1]).toBe(area().querySelector('span'));
  });

  it('a size on a bare caret changes nothing but still reports the HTML', () => {
    mount(<Field initial="<p>Put patient supine</p>" />);
    select('patient', true);
    rightClick(area());
    click(byRole('button', 'S'));
    expect(area().innerHTML).toBe('<p>Put patient supine</p>');
    expect(changes).toEqual(['<p>Put patient supine</p>']);
  });

  it('without any selection in the area a choice only closes the popover', () => {
    mount(<Field initial="<p>Put patient supine</p>" />);
    rightClick(area());
    click(byRole('button', 'Highlight Yellow'));
    expect(changes).toEqual([]);
    expect(popover()).toBeNull();
    expect(byText('Put patient supine')).toBeTruthy();
  });
});
