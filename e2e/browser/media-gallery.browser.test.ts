// The media gallery in a plain browser (headless Chromium, the test host page
// of the built app), signed in to a local backend whose storage refuses every
// object: the added row is rolled back through the store (so its cloud row
// ends tombstoned and the tile goes) and the browser's notice is shown.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { refuseStorage } from '../fixtures/cloudFaults';
import { solidPng } from '../fixtures/pngFixtures';
import { waitFor } from '../harness';
import { BrowserRun, distDir, serveStatic, type StaticServer } from './harness';

let cloud: CloudServer;
let site: StaticServer;
let run: BrowserRun;
let userId: string;

beforeAll(async () => {
  cloud = await startCloud();
  const account = await cloud.account('gallery');
  userId = account.id;
  refuseStorage(cloud);
  site = await serveStatic(distDir);
  run = await BrowserRun.launch({ runtime: { cloudUrl: cloud.url, cloudAnonKey: cloud.anonKey } });
  const query = new URLSearchParams({ email: account.email, password: account.password, context: 'case_cart', label: 'Case Cart Photos' });
  await run.page.goto(`${site.url}/test-host.html#MediaGallery?${query}`);
  await run.page.locator('[data-host-ready]').waitFor({ timeout: 60000 });
}, 120000);

afterAll(async () => {
  await run?.close();
  await site?.close();
  await cloud?.stop();
});

describe('the gallery in browser mode', () => {
  test('a refused upload removes the row, tombstones its cloud row and shows the browser notice', async () => {
    const page = run.page;
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: '+ Add Image' }).click();
    await (await chooser).setFiles({ name: 'tray.png', mimeType: 'image/png', buffer: solidPng(40, 30, [200, 120, 40]) });
    const notice = page.getByRole('note', { name: 'Upload notice' });
    await notice.waitFor({ timeout: 30000 });
    expect(await notice.textContent()).toBe('"tray.png" could not be uploaded — it was not attached. Check your connection and try again.');
    expect(await page.locator('.media-gallery li').count()).toBe(0);
    const tombstones = await waitFor('the cloud row tombstoned', async () => {
      const out = cloud.sql(`select deleted from public.sync_media where user_id = '${userId}'`).trim();
      return out === 't' ? out : undefined;
    }, 30000);
    expect(tombstones).toBe('t');
    run.assertClean();
  });
});
