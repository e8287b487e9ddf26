// The self-update in the real window against a loopback update server: the
// check finds the newer release, and download_and_install streams Started,
// Progress and Finished to the page's channel before the signed package
// replaces the target file.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startUpdateFeed, type UpdateFeed } from '../fixtures/updateFeed';
import { makeTempHome, SelvaneApp } from '../harness';

const home = makeTempHome();
const target = join(home.dir, 'selvane-installed');

let feed: UpdateFeed;
let app: SelvaneApp;

beforeAll(async () => {
  feed = await startUpdateFeed(home.dir, { version: '1.0.53', notes: 'Faster search.' });
  writeFileSync(target, 'the running version');
  app = await SelvaneApp.launch({ home, env: { ...feed.env(), SELVANE_UPDATE_TARGET: target } });
});
afterAll(async () => {
  await app?.close();
  await feed?.stop();
  home.remove();
});

describe('the self-update', () => {
  test('finds the release, streams its progress to the page and installs the signed package', async () => {
    const got = await app.evaluateAsync<{ update: Record<string, unknown>; messages: unknown[]; answer: unknown }>(`
      const update = await window.ipcBridge.invoke('plugin:updater|check', {});
      const messages = [];
      const channel = window.ipcBridge.transformCallback((m) => messages.push(m));
      const answer = await window.ipcBridge.invoke('plugin:updater|download_and_install', {
        rid: update.rid, onEvent: '__CHANNEL__:' + channel });
      // Channel messages travel ahead of the answer; wait a moment for stragglers all the same.
      for (let i = 0; i < 20 && messages.at(-1)?.event !== 'Finished'; i++) await new Promise((r) => setTimeout(r, 50));
      return { update, messages, answer };`);

    expect(got.update).toMatchObject({ currentVersion: '1.0.52', version: '1.0.53', body: 'Faster search.', date: '2026-12-01T10:00:00Z' });
    expect(got.answer).toBeNull();
    const [started, ...rest] = got.messages as { event: string; data?: { contentLength?: number; chunkLength?: number } }[];
    expect(started).toEqual({ event: 'Started', data: { contentLength: feed.pkg.length } });
    expect(rest.at(-1)).toEqual({ event: 'Finished' });
    const progress = rest.slice(0, -1);
    expect(progress.length).toBeGreaterThan(1);
    expect(progress.every((m) => m.event === 'Progress')).toBe(true);
    expect(progress.reduce((n, m) => n + (m.data?.chunkLength ?? 0), 0)).toBe(feed.pkg.length);
    expect(readFileSync(target).equals(feed.pkg)).toBe(true);
  });
});
