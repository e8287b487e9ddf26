// The media gallery in a plain browser (headless Chromium, the test host page
// of the built app), signed in to a local backend whose storage refuses every
// object: the added row is rolled back through the store (so its cloud row
// ends tombstoned and the tile goes) and the browser's notice is shown.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { solidPng } from '../fixtures/pngFixtures';
import { waitFor } from '../harness';
import { BrowserRun, distDir, serveStatic, type StaticServer } from './harness';

const EMAIL = `gallery-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';

let cloud: CloudServer;
let site: StaticServer;
let run: BrowserRun;

beforeAll(async () => {
  cloud = await startCloud();
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, password: PASSWORD, data: { full_name: 'Ana Roe' } }),
  });
  expect(res.ok, await res.clone().text()).toBe(true);
  cloud.sql(`create function storage.refuse_all() returns trigger language plpgsql as $$ begin raise exception 'storage refused for the test'; end $$;
             create trigger refuse_all before insert or update on storage.objects for each row execute function storage.refuse_all();`);
  site = await serveStatic(distDir);
  run = await BrowserRun.launch({ runtime: { cloudUrl: cloud.url, cloudAnonKey: cloud.anonKey } });
  const query = new URLSearchParams({ email: EMAIL, password: PASSWORD, context: 'case_cart', label: 'Case Cart Photos' });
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
    const userId = cloud.sql(`select id from auth.users where email = '${EMAIL}'`).trim();
    const tombstones = await waitFor('the cloud row tombstoned', async () => {
      const out = cloud.sql(`select deleted from public.sync_media where user_id = '${userId}'`).trim();
      return out === 't' ? out : undefined;
    }, 30000);
    expect(tombstones).toBe('t');
    run.assertClean();
  });
});
