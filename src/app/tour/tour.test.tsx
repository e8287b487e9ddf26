// @vitest-environment jsdom
// The guided tour: its content (steps, pictures and markers on their drawn
// controls), the marker rules (tables), the completion flag in the page's
// storage, and the modal driven by buttons, keys, markers and the rail.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SCENES } from '../../../scripts/tour-pictures/scenes';
import { at } from '../../../scripts/tour-pictures/draw';
import { TOUR_DELAY_MS, defaultAfterSignInSources } from '../hooks/afterSignIn';
import { useAfterSignIn } from '../hooks/useAfterSignIn';
import { allByRole, byRole, click, mount, pressKey, unmountAll } from '../../ui/testing/dom';
import { GuidedTour, TOUR_CLOSE_MS } from './GuidedTour';
import { TOUR_STEPS, TOUR_PAGE_COUNT, tourPictureNames, type TourFrame } from './tourSteps';
import { embeddedPictureNames, howToScreenshot } from './tourPictures';
import { TOUR_DONE_KEY, clickMarker, emphasisRuns, explanationCorner, isTourDone, labelPlacement, markTourDone, resetTour } from './tourModel';

beforeEach(() => localStorage.clear());
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

describe('tour content', () => {
  it('has twelve steps over 29 embedded pictures, one advancing marker at most per frame', () => {
    expect(TOUR_STEPS).toHaveLength(12);
    expect(TOUR_PAGE_COUNT).toBe(13);
    expect(tourPictureNames()).toHaveLength(29);
    expect(embeddedPictureNames().sort()).toEqual(tourPictureNames().sort());
    for (const name of tourPictureNames()) expect(howToScreenshot(name)).toMatch(new RegExp(`${name}.*\\.png`));
    for (const f of TOUR_STEPS.flatMap((s) => s.frames ?? [])) expect(f.markers.filter((m) => m.advancing).length).toBeLessThanOrEqual(1);
  });

  it('every marker sits on the control its picture draws for it', () => {
    const frames = TOUR_STEPS.flatMap((s) => s.frames ?? []);
    for (const f of frames) {
      const spots = SCENES[f.picture]().spots;
      for (const m of f.markers) {
        const box = spots.get(m.position);
        expect(box, `${f.picture}: ${m.position}`).toBeDefined();
        const { x, y } = at(m.position);
        expect(x >= box!.x && x <= box!.x + box!.w && y >= box!.y && y <= box!.y + box!.h, `${f.picture}: ${m.position}`).toBe(true);
      }
    }
  });
});

describe('marker rules', () => {
  const m = (label: string, advancing: boolean) => ({ label, position: 'aiButton' as const, text: `${label} text`, advancing });
  const frames: TourFrame[] = [
    { picture: 'a', caption: 'A', markers: [m('explain', false), m('go', true)] },
    { picture: 'b', caption: 'B', markers: [m('go2', true)] },
    { picture: 'c', caption: 'C', markers: [] },
  ];
  it.each([
    ['a non-advancing marker keeps the frame and points at its advancing one', 0, frames[0].markers[0], 0, 'go', null],
    ['an advancing marker moves on and points at the next frame’s', 0, frames[0].markers[1], 1, 'go2', 'B'],
    ['into a frame without markers: no next marker', 1, frames[1].markers[0], 2, null, 'C'],
    ['the advancing marker of the last frame stays put', 2, m('last', true), 2, null, null],
  ])('%s', (_case, index, marker, frameIndex, next, caption) => {
    const out = clickMarker(frames, index, marker);
    expect(out.frameIndex).toBe(frameIndex);
    expect(out.next?.label ?? null).toBe(next);
    expect(out.movedCaption).toBe(caption);
  });

  it.each([
    [10, 10, 'left', 'below', 'bottom', 'right'],
    [25, 50, 'center', 'above', 'top', 'right'],
    [75, 49.9, 'center', 'below', 'bottom', 'left'],
    [75.1, 90, 'right', 'above', 'top', 'left'],
    [50, 2.94, 'center', 'below', 'bottom', 'left'],
  ])('at (%d, %d) the label is %s/%s and the box %s/%s', (x, y, h, v, bv, bh) => {
    expect(labelPlacement(x, y)).toEqual({ horizontal: h, vertical: v });
    expect(explanationCorner({ x, y })).toEqual({ vertical: bv, horizontal: bh });
  });

  it('emphasises whole words at their first place, in text order', () => {
    const runs = emphasisRuns('a specialty, a surgeon, and a procedure.', ['specialty', 'procedure', 'surgeon']);
    expect(runs.filter((r) => r.strong).map((r) => r.text)).toEqual(['specialty', 'surgeon', 'procedure']);
    expect(runs.map((r) => r.text).join('')).toBe('a specialty, a surgeon, and a procedure.');
    expect(emphasisRuns('procedures and a procedure', ['procedure']).find((r) => r.strong)).toEqual({ text: 'procedure', strong: true });
  });
});

describe('completion flag', () => {
  it.each([
    [null, false],
    ['true', true],
    ['TRUE', false],
    ['1', false],
  ])('stored %j counts as done: %s', (value, done) => {
    if (value !== null) localStorage.setItem(TOUR_DONE_KEY, value);
    expect(isTourDone()).toBe(done);
    expect(defaultAfterSignInSources.tourPending()).toBe(!done);
  });

  it.each([
    ['opens 800 ms after sign-in on a first run', null, true],
    ['stays closed once completed on this device', 'true', false],
  ])('the root’s tour %s', (_case, stored, opens) => {
    vi.useFakeTimers();
    if (stored) localStorage.setItem(TOUR_DONE_KEY, stored);
    const Root = () => (useAfterSignIn(true).tourOpen ? <p>tour</p> : <p>no tour</p>);
    const { container } = mount(<Root />);
    act(() => void vi.advanceTimersByTime(TOUR_DELAY_MS - 1));
    expect(container.textContent).toBe('no tour');
    act(() => void vi.advanceTimersByTime(1));
    expect(container.textContent).toBe(opens ? 'tour' : 'no tour');
  });

  it('mark and reset', () => {
    markTourDone();
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('true');
    resetTour();
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBeNull();
  });
});

describe('the tour modal', () => {
  const open = () => {
    const onClose = vi.fn();
    mount(<GuidedTour onClose={onClose} />);
    return onClose;
  };
  const heading = () => document.querySelector('.tour-title')?.textContent;
  const progress = () => (document.querySelector('.tour-progress-fill') as HTMLElement).style.width;
  const explanation = () => document.querySelector('.tour-explain')?.textContent ?? null;

  it('walks with the buttons: progress, rail, Back on the first page, "Let’s go" on the last', () => {
    const onClose = open();
    expect(heading()).toBe('Welcome to Selvane');
    expect(document.querySelector('nav.tour-rail')?.textContent).toContain('Step 1 of 13');
    expect((byRole('button', '← Back') as HTMLButtonElement).disabled).toBe(true);
    expect(parseFloat(progress())).toBeCloseTo(100 / 13, 3);
    expect(document.querySelector('.tour-rail-item.current')?.textContent).toBe('Welcome to Selvane');
    click(byRole('button', 'Next →'));
    expect(heading()).toBe('Add a specialty');
    click(byRole('button', '← Back'));
    expect(heading()).toBe('Welcome to Selvane');
    click(byRole('button', 'You’re all set'));
    expect(heading()).toBe('You’re all set');
    expect(progress()).toBe('100%');
    expect(allByRole('button', 'Skip tour')).toHaveLength(0);
    expect(document.querySelector('.tour-final')?.textContent).toContain('Settings → Help → Guided Tour');
    vi.useFakeTimers();
    click(byRole('button', 'Let’s go'));
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('true');
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(TOUR_CLOSE_MS));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keys: Arrow Right and Left move, Arrow Right on the last page closes', () => {
    vi.useFakeTimers();
    const onClose = open();
    pressKey('ArrowRight', window);
    pressKey('ArrowRight', window);
    expect(heading()).toBe('Add the surgeon');
    pressKey('ArrowLeft', window);
    expect(heading()).toBe('Add a specialty');
    for (let i = 0; i < 11; i++) pressKey('ArrowRight', window);
    expect(heading()).toBe('You’re all set');
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBeNull();
    pressKey('ArrowRight', window);
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('true');
    expect(document.querySelector('.tour-backdrop.closing')).not.toBeNull();
    act(() => void vi.advanceTimersByTime(TOUR_CLOSE_MS));
    pressKey('ArrowRight', window);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Escape', () => pressKey('Escape', window)],
    ['Skip tour', () => click(byRole('button', 'Skip tour'))],
    ['the ✕ button', () => click(byRole('button', 'Skip (Esc)'))],
  ])('%s on the first page marks the tour done like finishing it', (_how, act_) => {
    vi.useFakeTimers();
    const onClose = open();
    act_();
    expect(isTourDone()).toBe(true);
    act(() => void vi.advanceTimersByTime(TOUR_CLOSE_MS - 1));
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('markers: an advancing click moves on; a non-advancing one keeps the frame and names the advancing marker', () => {
    open();
    click(byRole('button', 'Literature search'));
    expect(document.querySelector('.tour-shot img')?.getAttribute('src')).toContain('16-procedure-open');
    const marker = byRole('button', 'Click LITERATURE');
    expect(marker.classList.contains('advancing')).toBe(true);
    click(marker);
    expect(document.querySelector('.tour-shot img')?.getAttribute('src')).toContain('18-literature-results');
    expect(explanation()).toContain('✓ You clicked “LITERATURE”');
    expect(explanation()).toContain('A real PubMed search run from inside the open case.');
    expect(explanation()).toContain('Next: click “+ Add to Evidence”.');
    expect(document.querySelectorAll('.tour-dot.current')).toHaveLength(1);
    expect([...document.querySelectorAll('.tour-dot')].indexOf(document.querySelector('.tour-dot.current')!)).toBe(1);

    click(byRole('button', 'Click Search clinical evidence'));
    expect(document.querySelector('.tour-shot img')?.getAttribute('src')).toContain('18-literature-results');
    expect(explanation()).toContain('Next: click “+ Add to Evidence”.');
    // The next click is at (81.5 %, 44.4 %): the box goes to the bottom left.
    expect(document.querySelector('.tour-explain')?.className).toContain('at-bottom at-left');
    click(byRole('button', 'Close explanation'));
    expect(explanation()).toBeNull();
  });

  it('the advancing marker of the last frame stays and ends the flow; the rail resets the frame and the box', () => {
    open();
    click(byRole('button', 'Add the surgeon'));
    click(byRole('button', 'Click + Add Surgeon'));
    click(byRole('button', 'Click Add'));
    expect(document.querySelector('.tour-shot img')?.getAttribute('src')).toContain('02b-add-surgeon-form');
    expect(explanation()).toContain('That’s the whole flow — hit Next below.');
    click(byRole('button', 'Add the procedure'));
    click(byRole('button', 'Add the surgeon'));
    expect(document.querySelector('.tour-shot img')?.getAttribute('src')).toContain('02-surgeons');
    expect(explanation()).toBeNull();
  });

  it('the step text and tip show their emphasised words', () => {
    open();
    expect([...document.querySelectorAll('.tour-text .tour-em')].map((e) => e.textContent)).toEqual(['specialty', 'surgeon', 'procedure']);
    expect(document.querySelector('.tour-tip .tour-em')?.textContent).toBe('Add the specialty first, then the surgeon, then the procedure.');
  });
});
