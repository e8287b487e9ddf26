// MediaImage in a DOM, reading real local files through selvane-bridge-host:
// the fallback, object URLs made and revoked (also for a result that arrives
// after a newer request), and the error fallback.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { MediaImage } from './MediaImage';

// A DOM of its own: Vitest's jsdom environment gives modules web URLs, which
// the bridge-host helper cannot turn into its binary's path.
const dom = new JSDOM('<!doctype html><body></body>');
Object.assign(globalThis, { window: dom.window, document: dom.window.document, navigator: dom.window.navigator, Event: dom.window.Event });
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const bridge = installBridgeHost();
const dir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');

let made: string[];
let blobs: Map<string, Blob>;
let revoked: string[];
let root: Root;
let host: HTMLDivElement;

beforeAll(() => {
  mkdirSync(dir(), { recursive: true });
  writeFileSync(join(dir(), 'a.png'), 'first picture');
  writeFileSync(join(dir(), 'b.png'), 'second picture');
});

beforeEach(() => {
  made = [];
  blobs = new Map();
  revoked = [];
  // jsdom has no object URLs; count them instead.
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:test/${made.length + 1}`;
    made.push(url);
    blobs.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  host.remove();
});

async function settle() {
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
}

const img = () => host.querySelector('img');

describe('MediaImage', () => {
  it('shows the fallback without a path or storage path', async () => {
    await act(async () => root.render(<MediaImage fallback={<span>no picture</span>} />));
    expect(host.textContent).toBe('no picture');
    await act(async () => root.unmount());
  });

  it('shows a local file as an object URL and revokes it when replaced and on unmount', async () => {
    await act(async () => root.render(<MediaImage path={join(dir(), 'a.png')} alt="knee" fallback="…" />));
    // The second path replaces the first before the first read answered.
    await act(async () => root.render(<MediaImage path={join(dir(), 'b.png')} alt="knee" fallback="…" />));
    // Both reads answer (in either order); the superseded one's URL is revoked at once.
    await vi.waitFor(async () => {
      await act(async () => {});
      expect(made).toHaveLength(2);
      expect(revoked).toHaveLength(1);
      expect(img()).not.toBeNull();
    }, { timeout: 10_000 });
    const [stale] = revoked;
    const shown = made.find((u) => u !== stale);
    expect(img()?.getAttribute('src')).toBe(shown);
    expect(await blobs.get(shown!)!.text()).toBe('second picture');
    expect(img()?.getAttribute('alt')).toBe('knee');
    await act(async () => root.unmount());
    expect(revoked).toEqual([stale, shown]);
  });

  it('falls back when the file cannot be read, and after a failed load', async () => {
    const onErrorFallback = vi.fn();
    await act(async () => root.render(<MediaImage path={join(dir(), 'missing.png')} fallback="missing" />));
    await settle();
    expect(host.textContent).toBe('missing');

    await act(async () => root.render(<MediaImage path="https://pictures.example/x.png" fallback="broken" onErrorFallback={onErrorFallback} />));
    await settle();
    expect(img()?.getAttribute('src')).toBe('https://pictures.example/x.png');
    await act(async () => img()!.dispatchEvent(new Event('error')));
    expect(host.textContent).toBe('broken');
    expect(onErrorFallback).toHaveBeenCalledTimes(1);
    await act(async () => root.unmount());
  });
});
