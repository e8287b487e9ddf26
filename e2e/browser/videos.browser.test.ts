// The Videos tab's embedded players in a plain browser: the built page from
// 127.0.0.1 in headless Chromium, the privacy-enhanced player host pointed at
// a loopback stand-in through the run-time service settings, so no video
// site is loaded. A request leaving the loopback host or a page error fails.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { startServiceFixture, type ServiceFixture } from '../../src/research/testing/serviceFixture';
import { BrowserRun, distDir, serveStatic, type StaticServer } from './harness';
import { signUp } from '../harness/account';
import { ProcedurePage, signInThroughTheGates, VideoLinks } from './pages';

const EMAIL = `browser-videos-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';
const ALLOW = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture';

let cloud: CloudServer;
let site: StaticServer;
let embed: ServiceFixture;
let run: BrowserRun;
let links: VideoLinks;

beforeAll(async () => {
  cloud = await startCloud();
  await signUp(cloud, EMAIL, PASSWORD);
  embed = await startServiceFixture();
  for (const id of ['abc123', 'short9']) embed.route(`/embed/${id}`, { text: `<!doctype html><p>player ${id}</p>`, contentType: 'text/html' });
  site = await serveStatic(distDir);
  run = await BrowserRun.launch({
    runtime: { cloudUrl: cloud.url, cloudAnonKey: cloud.anonKey, services: { youtubeEmbedUrl: embed.url } } as unknown as Record<string, string>,
  });
  await run.page.goto(`${site.url}/`);
  await signInThroughTheGates(run.page, EMAIL, PASSWORD);
  const procedure = await new ProcedurePage(run.page).waitUntilShown();
  await procedure.clickTab('Videos');
  links = await new VideoLinks(run.page).waitUntilShown();
}, 120000);

afterAll(async () => {
  await run?.close();
  await site?.close();
  await embed?.close();
  await cloud?.stop();
});

describe('embedded players in a browser', () => {
  test('Play shows the 16:9 frame of the embed address with its title and allow list; Close removes it', async () => {
    await links.add('https://www.youtube.com/watch?feature=share&v=abc123&t=5', 'Medial approach');
    await links.togglePlayer('Medial approach');
    expect(await links.frame('Medial approach')).toEqual({
      src: `${embed.url}/embed/abc123?autoplay=1`,
      title: 'Medial approach',
      allow: ALLOW,
      frameBorder: '0',
      fullScreen: true,
    });
    expect(await links.playCaption('Medial approach')).toBe('■ Close');
    expect(Math.abs((await links.frameRatio('Medial approach')) - 16 / 9)).toBeLessThan(0.02);
    await expect.poll(() => embed.requests.some((r) => r.path === '/embed/abc123' && r.query === 'autoplay=1')).toBe(true);
    await links.togglePlayer('Medial approach');
    expect(await links.frame('Medial approach')).toBeNull();
    expect(await links.playCaption('Medial approach')).toBe('▶ Play');
    run.assertClean();
  });

  test('two rows play at once; an untitled frame is titled "Video"; closing one leaves the other', async () => {
    await links.add('https://youtu.be/short9?t=30');
    await links.togglePlayer('Medial approach');
    await links.togglePlayer('https://youtu.be/short9?t=30');
    expect((await links.frame('https://youtu.be/short9?t=30'))?.title).toBe('Video');
    expect((await links.frame('Medial approach'))?.src).toBe(`${embed.url}/embed/abc123?autoplay=1`);
    await links.togglePlayer('Medial approach');
    expect(await links.frame('Medial approach')).toBeNull();
    expect((await links.frame('https://youtu.be/short9?t=30'))?.src).toBe(`${embed.url}/embed/short9?autoplay=1`);
    run.assertClean();
  });
});
