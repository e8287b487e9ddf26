// @vitest-environment jsdom
// The context menu: where it lands near the window's edges (a table of
// corners), and how it closes and runs its entries.
import { Trash2 } from 'lucide-react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { allByRole, byRole, byText, click, hover, mount, mouseDown, pressKey, unmountAll } from './testing/dom';
import { ContextMenu, contextMenuPosition, type ContextMenuItem } from './ContextMenu';

describe('contextMenuPosition', () => {
  // A 1024 x 700 window; 5 entries are estimated at 5 x 32 + 16 = 176 px.
  const win = { width: 1024, height: 700 };
  it.each([
    ['top-left corner', 0, 0, 5, { left: 0, top: 8 }],
    ['middle', 400, 300, 5, { left: 400, top: 300 }],
    ['bottom-right corner', 1023, 699, 5, { left: 816, top: 516 }],
    ['right edge, room below', 1000, 100, 5, { left: 816, top: 100 }],
    ['bottom edge, room on the right', 100, 690, 2, { left: 100, top: 612 }],
    ['a menu taller than the window stays 8 px from the top', 500, 650, 30, { left: 500, top: 8 }],
  ])('%s', (_case, x, y, n, pos) => {
    expect(contextMenuPosition(x, y, n, win)).toEqual(pos);
  });
});

describe('ContextMenu', () => {
  let log: string[];
  let items: ContextMenuItem[];
  beforeEach(() => {
    log = [];
    Object.assign(window, { innerWidth: 1024, innerHeight: 700 });
    items = [
      { type: 'header', label: 'Picture' },
      { label: 'Rename', action: () => log.push('rename') },
      { label: 'No action' },
      { type: 'separator' },
      { label: 'Delete', icon: Trash2, danger: true, action: () => log.push('delete') },
    ];
  });
  afterEach(unmountAll);

  const menu = () => byRole('menu');
  const open = () => mount(<ContextMenu x={1020} y={690} items={items} onClose={() => log.push('close')} />);

  it('opened at the bottom-right corner stays inside the window, above every layer', () => {
    open();
    expect(menu().style).toMatchObject({ position: 'fixed', left: '816px', top: '516px', minWidth: '200px', zIndex: '10000' });
  });

  it('shows the header, separator and entries; a dangerous one in red with its icon at size 13', () => {
    open();
    expect(byText('Picture').style.textTransform).toBe('uppercase');
    expect(allByRole('separator', undefined, menu())).toHaveLength(1);
    expect(allByRole('menuitem').map((e) => e.textContent)).toEqual(['Rename', 'No action', 'Delete']);
    const del = byRole('menuitem', 'Delete');
    expect(del.style.color).toBe('rgb(220, 38, 38)');
    expect(del.querySelector('svg')?.getAttribute('width')).toBe('13');
  });

  it('runs an entry\'s action and then closes; an entry without one only closes', () => {
    open();
    click(byRole('menuitem', 'Rename'));
    expect(log).toEqual(['rename', 'close']);
    click(byRole('menuitem', 'No action'));
    expect(log).toEqual(['rename', 'close', 'close']);
  });

  it('closes on a press outside or Escape, not on a press inside', () => {
    open();
    mouseDown(byText('Picture'));
    pressKey('Enter');
    expect(log).toEqual([]);
    mouseDown(document.body);
    pressKey('Escape');
    expect(log).toEqual(['close', 'close']);
  });

  it('highlights the entry under the pointer', () => {
    open();
    hover(byRole('menuitem', 'Rename'));
    expect(byRole('menuitem', 'Rename').style.background).toBe('var(--bg-hover, #f1f5f9)');
    expect(byRole('menuitem', 'Delete').style.background).toBe('transparent');
  });
});
