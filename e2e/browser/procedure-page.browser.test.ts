// The procedure page in a plain browser: the built page from 127.0.0.1 in
// headless Chromium, signed in to a private local backend (the page gets its
// address and public key as run-time settings). Outside the shell the vault
// is in memory and opens on the sample library; everything done to it is gone
// after a reload. A request leaving the loopback host or a page error fails
// the run.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserRun } from './harness';
import { openSignedIn, ProcedurePage, type Shell, type SignedInBrowser } from './pages';

const EMAIL = `browser-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';

let session: SignedInBrowser;
let run: BrowserRun;
let procedure: ProcedurePage;
let shell: Shell;

beforeAll(async () => {
  session = await openSignedIn(EMAIL, PASSWORD);
  ({ run, shell } = session);
  procedure = new ProcedurePage(run.page);
}, 120000);

afterAll(async () => {
  await session?.close();
});

describe('the procedure page in browser mode', () => {
  test('the sample library opens on its first procedure; the tabs answer a click and the keyboard', async () => {
    await procedure.waitUntilShown();
    expect(await procedure.title()).toBe('Total Knee Arthroplasty');
    expect(await shell.procedureCount('Arthroplasty')).toBe(8);
    expect(await shell.procedureCount('Trauma')).toBe(56);
    expect(await procedure.tabs()).toEqual([
      'Overview', 'Positioning', 'Procedure Steps', 'X-Rays', 'Case Cart', 'Implants', 'Pearls & Pitfalls', 'Post-Op', 'Evidence', 'Videos',
    ]);
    expect(await procedure.selectedTab()).toBe('Overview');
    await procedure.clickTab('Positioning');
    expect(await procedure.selectedTab()).toBe('Positioning');
    await procedure.keyOnTab('Case Cart', 'Enter');
    expect(await procedure.selectedTab()).toBe('Case Cart');
    await procedure.keyOnTab('Evidence', ' ');
    expect(await procedure.selectedTab()).toBe('Evidence');
    await procedure.clickTab('Overview');
    run.assertClean();
  });

  test('rename: Escape and blanks change nothing; a new name shows in the heading', async () => {
    await procedure.rename('Something else', 'Escape');
    expect(await procedure.title()).toBe('Total Knee Arthroplasty');
    await procedure.rename('   ', 'Enter');
    expect(await procedure.title()).toBe('Total Knee Arthroplasty');
    await procedure.rename('Knee Replacement', 'Enter');
    await expect.poll(() => procedure.title()).toBe('Knee Replacement');
    run.assertClean();
  });

  test('the star adds the procedure to the favorites under its new name and switches to that view', async () => {
    await procedure.star();
    await expect.poll(() => procedure.starred()).toBe(true);
    expect(await shell.currentEntry()).toContain('Favorites');
    const favorites = await shell.favorites();
    expect(favorites).toHaveLength(1);
    // The row names the procedure, then its surgeon.
    expect(favorites[0]).toMatch(/^Knee Replacement/);
    expect(await procedure.title()).toBe('Knee Replacement');
    run.assertClean();
  });

  test('delete: cancelling the confirm keeps the procedure; confirming removes it from the tree', async () => {
    await shell.open('Procedures');
    await shell.openProcedure('Arthroplasty', 'Total Hip Arthroplasty');
    await expect.poll(() => procedure.title()).toBe('Total Hip Arthroplasty');
    expect(await procedure.delete(false)).toContain('Total Hip Arthroplasty');
    expect(await procedure.title()).toBe('Total Hip Arthroplasty');
    expect(await shell.procedureCount('Arthroplasty')).toBe(8);
    await procedure.delete(true);
    await expect.poll(() => shell.procedureCount('Arthroplasty')).toBe(7);
    expect(await procedure.title()).not.toBe('Total Hip Arthroplasty');
    run.assertClean();
  });

  test('after a reload the session stays, the favorites are empty and the sample library is back as it was', async () => {
    await run.page.reload();
    await shell.waitUntilShown();
    await procedure.waitUntilShown();
    expect(await shell.procedureCount('Arthroplasty')).toBe(8);
    await shell.open('Favorites');
    await expect.poll(() => shell.emptyFavoritesShown()).toBe(true);
    expect(await shell.favorites()).toEqual([]);
    await shell.open('Procedures');
    // The rename is gone and the deleted procedure is back.
    await shell.openProcedure('Arthroplasty', 'Total Knee Arthroplasty');
    await expect.poll(() => procedure.title()).toBe('Total Knee Arthroplasty');
    expect(await procedure.starred()).toBe(false);
    await shell.openProcedure('Arthroplasty', 'Total Hip Arthroplasty');
    await expect.poll(() => procedure.title()).toBe('Total Hip Arthroplasty');
    run.assertClean();
  });
});
