/**
 * Recognising a YouTube video in a link's address, and the addresses the
 * screens build from one: the embedded player and the example watch page.
 *
 * The hosts come from the research service settings, so a test points them
 * at loopback. The search is neither anchored nor case-insensitive: any
 * scheme and subdomain may stand before the domain, and the domain's dots
 * match only dots.
 */
import { serviceUrl } from '../services';

export interface YoutubeHosts {
  /** The main domain without "www." (e.g. "youtube.com"). */
  main: string;
  /** The short-link domain (e.g. "youtu.be"). */
  short: string;
}

const hostOf = (address: string) => new URL(address).host;

let lastHosts: { main: string; short: string; hosts: YoutubeHosts } | null = null;

/** The hosts as the settings give them now (parsed again only when a setting changed: a list asks for every row). */
export function youtubeHosts(): YoutubeHosts {
  const main = serviceUrl('youtubeUrl');
  const short = serviceUrl('youtubeShortUrl');
  if (lastHosts?.main !== main || lastHosts.short !== short) {
    lastHosts = { main, short, hosts: { main: hostOf(main).replace(/^www\./, ''), short: hostOf(short) } };
  }
  return lastHosts.hosts;
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

interface Patterns {
  key: string;
  forms: RegExp[];
}

let cached: Patterns | null = null;

function patternsFor(hosts: YoutubeHosts): RegExp[] {
  const key = `${hosts.main}\n${hosts.short}`;
  if (cached?.key === key) return cached.forms;
  const main = escape(hosts.main);
  const forms = [
    // The optional run is greedy, so the last "&v=" after "/watch?" wins.
    new RegExp(`${main}/watch\\?(?:[\\s\\S]*&)?v=([^&]+)`),
    new RegExp(`${escape(hosts.short)}/([^?&]+)`),
    new RegExp(`${main}/embed/([^?&]+)`),
    new RegExp(`${main}/shorts/([^?&]+)`),
  ];
  cached = { key, forms };
  return forms;
}

/** The video id of a YouTube address (taken as found, not decoded), or null. */
export function youtubeVideoId(url: string | null | undefined, hosts: YoutubeHosts = youtubeHosts()): string | null {
  if (typeof url !== 'string' || !url) return null;
  for (const form of patternsFor(hosts)) {
    const found = form.exec(url);
    if (found) return found[1];
  }
  return null;
}

/** The privacy-enhanced player of a video, starting at once. */
export function youtubeEmbedAddress(videoId: string): string {
  return `${serviceUrl('youtubeEmbedUrl')}/embed/${videoId}?autoplay=1`;
}

/** The add-link form's placeholder: an example watch page, then " or any video URL". */
export function videoUrlPlaceholder(): string {
  return `https://www.${youtubeHosts().main}/watch?v=… or any video URL`;
}
