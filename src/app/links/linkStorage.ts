/**
 * The Links page's lists: the built-in reference links and the user's own,
 * kept in this device's browser storage only (never in the vault, never synced).
 */
import { getBrowserStorage } from '../../db/storage';
import { serviceUrl } from '../../research/services';

export interface QuickLink {
  id: string;
  label: string;
  url: string;
}

export const CUSTOM_LINKS_KEY = 'dovel_custom_links';
export const HIDDEN_DEFAULT_LINKS_KEY = 'dovel_hidden_default_links';

export const defaultReferenceLinks: readonly QuickLink[] = [
  { id: 'default_abos', label: 'ABOS KSB', url: 'https://www.abos.org/ksb/Default.aspx' },
  {
    id: 'default_resstudy',
    label: 'ResStudy',
    url: 'https://auth.pingone.com/signon?environmentId=aaos-resstudy&flowId=resstudy-sign-on',
  },
  { id: 'default_orthobullets', label: 'Orthobullets', url: 'https://www.orthobullets.com/user/dashboard?id=all' },
];

/** A stored JSON array; anything missing, unreadable or not an array reads as an empty list. */
export function readStoredList<T>(key: string): T[] {
  try {
    const text = getBrowserStorage()?.getItem(key);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

/** Writes the list; a write the browser refuses (full, blocked) is ignored. */
export function writeStoredList<T>(key: string, list: readonly T[]): void {
  try {
    getBrowserStorage()?.setItem(key, JSON.stringify(list));
  } catch {
    // nothing to do: the page keeps its own copy until it is created again
  }
}

/** The user's links, keeping only entries that have the shape of a link. */
export function readCustomLinks(): QuickLink[] {
  return readStoredList<unknown>(CUSTOM_LINKS_KEY).filter(
    (l): l is QuickLink =>
      !!l && typeof l === 'object' && ['id', 'label', 'url'].every((k) => typeof (l as Record<string, unknown>)[k] === 'string'),
  );
}

export function readHiddenDefaultIds(): string[] {
  return readStoredList<unknown>(HIDDEN_DEFAULT_LINKS_KEY).filter((id): id is string => typeof id === 'string');
}

/** A new link from the form's texts, or null when either is blank. The URL is kept as typed. */
export function newLink(label: string, url: string, now: number = Date.now()): QuickLink | null {
  const l = label.trim();
  const u = url.trim();
  if (!l || !u) return null;
  return { id: `link_${now}`, label: l, url: u };
}

const WEB_SCHEME = /^https?:\/\//i;

/** The address of a 32-pixel favicon for the link's site; null when the text is no web address even with https:// in front. */
export function faviconUrlFor(url: string, service: string = serviceUrl('faviconUrl')): string | null {
  const text = url.trim();
  const address = WEB_SCHEME.test(text) ? text : `https://${text}`;
  let host: string;
  try {
    host = new URL(address).hostname;
  } catch {
    return null;
  }
  if (!host) return null;
  return `${service}/s2/favicons?domain=${encodeURIComponent(host)}&sz=32`;
}
