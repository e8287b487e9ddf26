// @vitest-environment jsdom
// The browser side of the files: the pick on a hidden input with fake
// timers, opening a data address, and the viewer overlay's ways out.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '../ui/testing/dom';
import { DocumentViewerOverlay } from './DocumentViewerOverlay';
import { browserPick, browserPickPaper, openStoredFile } from './files';

let input: HTMLInputElement;
let chosen: File[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  input = document.createElement('input');
  input.type = 'file';
  Object.defineProperty(input, 'files', { get: () => chosen, configurable: true });
  input.click = vi.fn();
  chosen = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const choose = (file: File | null) => {
  chosen = file ? [file] : [];
  input.dispatchEvent(new Event('change'));
};
const focus = () => window.dispatchEvent(new Event('focus'));
const settled = <T,>(p: Promise<T>) => {
  const box: { done: boolean; value?: T } = { done: false };
  void p.then((v) => Object.assign(box, { done: true, value: v }));
  return box;
};
const flush = () => act(async () => { await Promise.resolve(); await Promise.resolve(); });

describe('browserPick', () => {
  it('closing the chooser ends the pick with nothing 400 ms after the focus returns', async () => {
    const stage = vi.fn(async (f: File) => f.name);
    const pick = settled(browserPick(input, stage));
    expect(input.click).toHaveBeenCalledTimes(1);
    focus();
    await vi.advanceTimersByTimeAsync(399);
    expect(pick.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(pick).toEqual({ done: true, value: null });
    choose(new File(['late'], 'late.pdf'));
    await flush();
    expect(stage).not.toHaveBeenCalled();
  });

  it('a file reported at 399 ms that takes 2 s to stage wins', async () => {
    const stage = (f: File) => new Promise<string>((resolve) => setTimeout(() => resolve(`staged ${f.name}`), 2000));
    const pick = settled(browserPick(input, stage));
    focus();
    await vi.advanceTimersByTimeAsync(399);
    choose(new File(['x'], 'big.pdf'));
    expect(input.value).toBe('');
    await vi.advanceTimersByTimeAsync(1000);
    expect(pick.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(pick).toEqual({ done: true, value: 'staged big.pdf' });
  });

  it('a later pick never gets an earlier file, and a change without a file ends with nothing', async () => {
    const first = settled(browserPick(input, async (f) => `first ${f.name}`));
    choose(null);
    await flush();
    expect(first).toEqual({ done: true, value: null });
    const second = settled(browserPick(input, async (f) => `second ${f.name}`));
    choose(new File(['b'], 'b.pdf'));
    await flush();
    expect(second).toEqual({ done: true, value: 'second b.pdf' });
    expect(first.value).toBeNull();
  });

  it('the paper pick reads the file as a data address and bytes', async () => {
    const pick = browserPickPaper(input);
    choose(new File(['%PDF'], 'p.pdf', { type: 'application/pdf' }));
    vi.useRealTimers();
    const staged = await pick;
    expect(staged?.fileName).toBe('p.pdf');
    expect(staged?.filePath).toBe('data:application/pdf;base64,JVBERg==');
    expect([...staged!.bytes]).toEqual([0x25, 0x50, 0x44, 0x46]);
  });
});

it('in a browser, a data address is downloaded under its file name', async () => {
  const clicks: { href: string; download: string }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.href, download: this.download });
  });
  await openStoredFile('data:application/pdf;base64,JVBERg==', 'paper.pdf');
  await openStoredFile('data:text/plain;base64,eA==', '');
  expect(clicks).toEqual([
    { href: 'data:application/pdf;base64,JVBERg==', download: 'paper.pdf' },
    { href: 'data:text/plain;base64,eA==', download: 'file' },
  ]);
  expect(document.querySelectorAll('a').length).toBe(0);
});

it('the overlay closes on Escape and on its background, not on its header; the listener goes with it', () => {
  const onClose = vi.fn();
  const view = mount(<DocumentViewerOverlay filePath="" fileName="slides.pptx" mediaId={3} onClose={onClose} />);
  const backdrop = view.container.querySelector('[role="dialog"]') as HTMLElement;
  expect(backdrop.textContent).toContain('slides.pptx');
  act(() => (backdrop.firstElementChild as HTMLElement).click());
  expect(onClose).not.toHaveBeenCalled();
  act(() => backdrop.click());
  act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  expect(onClose).toHaveBeenCalledTimes(2);
  view.unmount();
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  expect(onClose).toHaveBeenCalledTimes(2);
});
