/** The two window sizes screens are pictured at, and whether a screen fits the window. */
import { waitFor, type SelvaneApp } from '../harness';

export const SCREEN_SIZES = [
  [1024, 700],
  [1400, 900],
] as const;

export const THEMES = ['light', 'dark'] as const;

/** Sets the theme as Settings does (the stored key and the document's attribute). */
export async function atTheme(app: SelvaneApp, theme: (typeof THEMES)[number]): Promise<void> {
  await app.evaluate(`localStorage.setItem('brisdel_theme', arguments[0]); document.documentElement.setAttribute('data-theme', arguments[0]); return null;`, theme);
}

export async function atSize(app: SelvaneApp, width: number, height: number): Promise<void> {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () =>
    (await app.evaluate<boolean>('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', width, height)) ? true : undefined,
  5000).catch(() => undefined);
}

/** Nothing of the page sticks out of the window: no scrolling of the document itself. */
export const fitsWindow = (app: SelvaneApp) =>
  app.evaluate<boolean>('const d = document.documentElement; return d.scrollWidth <= d.clientWidth && d.scrollHeight <= d.clientHeight;');
