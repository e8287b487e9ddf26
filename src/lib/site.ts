/**
 * The maker's web site: its address and the pages the app opens in the
 * system browser or hands to the backend as return addresses.
 *
 * The address is a setting. Inside the desktop shell the one chosen at run
 * time (SELVANE_SITE_URL, handed to the page with the cloud settings as
 * window.__SELVANE_RUNTIME__.siteUrl) takes precedence over the build's
 * (VITE_SELVANE_SITE_URL). Both default to the local selvane-cloud, which
 * serves the site's pages under "/site".
 */
import { shellRuntime, type RuntimeSettings } from './cloud';

export const DEFAULT_SITE_URL = 'http://127.0.0.1:54321/site';

/** Paths of the site's pages (the join page takes the query parameter "invite"). */
export const SITE_PAGES = {
  join: '/join',
  resetPassword: '/reset-password.html',
  authCallback: '/auth-callback.html',
  signup: '/signup.html',
  support: '/support.html',
  terms: '/about.html#terms',
  disclaimer: '/about.html#disclaimer',
  photos: '/photos.html',
  residentGuide: '/resident-guide.html',
} as const;

export type SitePage = keyof typeof SITE_PAGES;

type ViteEnv = { VITE_SELVANE_SITE_URL?: string };

const buildEnv = (): ViteEnv => (import.meta as { env?: ViteEnv }).env ?? {};
const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The site's address without a trailing "/": the shell's run-time setting, else the build's, else the local backend's. */
export function siteUrl(env: ViteEnv = buildEnv(), runtime: RuntimeSettings | undefined = shellRuntime()): string {
  return (trimmed(runtime?.siteUrl) || trimmed(env.VITE_SELVANE_SITE_URL) || DEFAULT_SITE_URL).replace(/\/+$/, '');
}

/** The address of one of the site's pages. */
export function sitePageUrl(page: SitePage, site: string = siteUrl()): string {
  return `${site.replace(/\/+$/, '')}${SITE_PAGES[page]}`;
}
