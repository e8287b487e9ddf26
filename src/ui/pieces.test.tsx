// @vitest-environment jsdom
// The small shared pieces: the unsaved-changes overlay, and the geometry of
// the two drawn glyphs.
import { afterEach, describe, expect, it } from 'vitest';
import { byRole, byText, click, mount, unmountAll } from './testing/dom';
import { AvatarPlaceholder } from './AvatarPlaceholder';
import { ScalpelIcon } from './ScalpelIcon';
import { UnsavedChangesPrompt } from './UnsavedChangesPrompt';

afterEach(unmountAll);

describe('UnsavedChangesPrompt', () => {
  it('covers its dialog with a card asking to stay or leave', () => {
    const log: string[] = [];
    const { container } = mount(
      <div style={{ position: 'relative', borderRadius: 12 }}>
        <UnsavedChangesPrompt onStay={() => log.push('stay')} onLeave={() => log.push('leave')} />
      </div>,
    );
    const overlay = container.querySelector<HTMLElement>('.unsaved-changes-overlay')!;
    expect(overlay.style).toMatchObject({ position: 'absolute', inset: '0px', borderRadius: 'inherit' });
    const card = byRole('alertdialog');
    expect(card.getAttribute('aria-labelledby')).toBe(byText('Leave without saving?').id);
    expect(byText('You have unsaved changes. If you leave now, your work will be lost.')).toBeTruthy();
    expect(card.querySelector('svg')?.getAttribute('stroke')).toBe('#f59e0b');
    expect(document.activeElement).toBe(byRole('button', 'Keep editing'));
    click(byRole('button', 'Keep editing'));
    click(byRole('button', 'Leave anyway'));
    expect(log).toEqual(['stay', 'leave']);
    expect(byRole('button', 'Leave anyway').className).toBe('btn btn-primary');
  });
});

describe('ScalpelIcon', () => {
  it('draws its four paths at the given size in the text colour, the blade filled', () => {
    mount(<ScalpelIcon className="nav-icon" style={{ marginRight: 4 }} />);
    mount(<ScalpelIcon size={24} />);
    const [small, large] = [...document.querySelectorAll('svg')];
    expect([small.getAttribute('width'), small.getAttribute('height'), large.getAttribute('width')]).toEqual(['16', '16', '24']);
    expect(small.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(small.getAttribute('class')).toBe('nav-icon');
    expect(small.style.marginRight).toBe('4px');
    expect(small.getAttribute('stroke')).toBe('currentColor');
    expect(small.getAttribute('stroke-width')).toBe('2');
    expect(small.getAttribute('stroke-linecap')).toBe('round');
    const paths = [...small.querySelectorAll('path')].map((p) => [p.getAttribute('d'), p.getAttribute('fill'), p.getAttribute('stroke')]);
    expect(paths).toEqual([
      ['M21 3 12.5 11.5', null, null],
      ['M17.5 4 20 6.5', null, null],
      ['M12.5 11.5 4.7 19.3a2 2 0 0 0 0 2.8l0 0a2 2 0 0 0 2.8 0L15 14.3z', 'currentColor', 'none'],
      ['M12.5 11.5 15 14.3', null, null],
    ]);
  });
});

describe('AvatarPlaceholder', () => {
  it.each([[undefined, '32'], [48, '48']])('size %s: a pale circle with the head at half width and 0.375 of the height', (size, px) => {
    mount(<AvatarPlaceholder size={size} />);
    const svg = document.querySelector('svg')!;
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([px, px]);
    const [disc, head] = [...svg.querySelectorAll('circle')];
    const grid = Number(svg.getAttribute('viewBox')!.split(' ')[2]);
    expect(disc.getAttribute('fill')).toContain('--accent-light');
    expect(Number(head.getAttribute('cx')) / grid).toBe(0.5);
    expect(Number(head.getAttribute('cy')) / grid).toBe(0.375);
    expect(Number(head.getAttribute('r')) / grid).toBeCloseTo(0.172, 3);
    expect(svg.querySelector('path')!.getAttribute('fill')).toContain('--accent,');
  });
});
