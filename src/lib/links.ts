/**
 * Opening outside addresses (web pages, DOIs of papers) in the system's
 * browser. Inside the desktop shell the shell's opener takes the address; in
 * a browser, or when the shell refuses, a temporary "_blank" link is clicked.
 *
 * The DOI resolver is a build setting (VITE_SELVANE_DOI_RESOLVER_URL) with
 * the public resolver as its default.
 */
import { invoke } from '../platform/bridge';

export const DEFAULT_DOI_RESOLVER_URL = 'https://doi.org';

/** How long the temporary link stays in the page after its click. */
export const FALLBACK_LINK_LIFETIME_MS = 200;

type ViteEnv = { VITE_SELVANE_DOI_RESOLVER_URL?: string };

/** The resolver's address without a trailing slash; a malformed setting falls back to the default. */
export function doiResolverUrl(env: ViteEnv = (import.meta as { env?: ViteEnv }).env ?? {}): string {
  const text = (env.VITE_SELVANE_DOI_RESOLVER_URL ?? '').trim().replace(/\/+$/, '');
  if (!text) return DEFAULT_DOI_RESOLVER_URL;
  try {
    const url = new URL(text);
    if (url.protocol === 'https:' || url.protocol === 'http:') return text;
  } catch {
    // fall through to the default
  }
  console.warn('[links] VITE_SELVANE_DOI_RESOLVER_URL is not an http or https address; using', DEFAULT_DOI_RESOLVER_URL);
  return DEFAULT_DOI_RESOLVER_URL;
}

const WEB_SCHEME = /^https?:\/\//i;
const BARE_DOI = /^10\.\d{4,}/i;
const DOI_PREFIX = /^doi:\s*/i;

// A DOI may hold "#", "?" or blanks, which in an address would start another
// part of it; each part between its slashes is encoded, the slashes kept.
function encodeDoi(doi: string): string {
  return doi.split('/').map(encodeURIComponent).join('/');
}

/**
 * The address a link text stands for: a web address as it is; the
 * resolver's host written without a scheme gets the resolver's scheme; a
 * DOI (bare, or written "doi:10.…") becomes the resolver's link for it;
 * anything else is read as an https address.
 */
export function externalLinkAddress(text: string, resolver: string = doiResolverUrl()): string {
  const link = text.trim();
  if (WEB_SCHEME.test(link)) return link;
  const { host, protocol } = new URL(resolver);
  if (link.toLowerCase().startsWith(`${host.toLowerCase()}/`)) return `${protocol}//${link}`;
  const doi = link.replace(DOI_PREFIX, '');
  if (BARE_DOI.test(doi)) return `${resolver}/${encodeDoi(doi)}`;
  return `https://${link}`;
}

function openThroughPage(address: string): void {
  const anchor = document.createElement('a');
  anchor.href = address;
  anchor.target = '_blank';
  anchor.rel = 'noopener noreferrer';
  document.body.appendChild(anchor);
  anchor.click();
  setTimeout(() => {
    try {
      anchor.remove();
    } catch {
      // the page may already have dropped it
    }
  }, FALLBACK_LINK_LIFETIME_MS);
}

/**
 * Opens a link text in the system's browser. Callers need not wait: the
 * promise never rejects, and an empty text does nothing.
 */
export async function openExternalLink(text: string | null | undefined): Promise<void> {
  if (typeof text !== 'string' || !text.trim()) return;
  const address = externalLinkAddress(text);
  try {
    await invoke('plugin:shell|open', { path: address });
    return;
  } catch {
    // no shell (a browser) or the shell refused: the page opens it itself
  }
  try {
    openThroughPage(address);
  } catch (e) {
    // The address stays out of the log: links may carry tokens.
    console.warn('[links] the link could not be opened:', e instanceof Error ? e.message : String(e));
  }
}

/**
 * Click handler of a view that shows cleaned rich text: a click on a link
 * opens its address through `openExternalLink`, so the app's window never
 * leaves the app. In-page anchors ("#…") only stay unfollowed.
 */
export function openRichTextLink(event: { target: EventTarget | null; preventDefault(): void }): void {
  const target = event.target;
  const link = target instanceof Element ? target.closest('a[href]') : null;
  if (!link) return;
  event.preventDefault();
  const href = link.getAttribute('href') ?? '';
  if (!href.startsWith('#')) void openExternalLink(href);
}
