/** Pages of the maker's web site that the app opens in the system browser. */
import { openExternalLink } from '../lib/links';
import { siteUrl } from '../lib/workspaces';

export const SITE_PAGES = {
  signup: '/signup.html',
  support: '/support.html',
  terms: '/about.html#terms',
  disclaimer: '/about.html#disclaimer',
  photos: '/photos.html',
} as const;

export type SitePage = keyof typeof SITE_PAGES;

export function sitePageUrl(page: SitePage): string {
  return siteUrl() + SITE_PAGES[page];
}

/** Opens the page in the system browser; never rejects. */
export function openSitePage(page: SitePage): Promise<void> {
  return openExternalLink(sitePageUrl(page));
}
