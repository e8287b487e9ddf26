/**
 * PubMed through NCBI's E-utilities: the five most relevant articles for a
 * query, the first three with their abstracts. Requests go straight from the
 * page with its own fetch; the service address is a setting.
 */
import { serviceUrl } from '../services';

export interface PubMedAuthor {
  name?: string;
  [key: string]: unknown;
}

export interface PubMedArticle {
  uid: string;
  title: string;
  authors: PubMedAuthor[];
  source: string;
  pubdate: string;
  abstract?: string;
}

export const SEARCH_RESULTS = 5;
export const ABSTRACT_COUNT = 3;

type Fetch = typeof fetch;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

async function getJson(url: string, fetchFn: Fetch): Promise<unknown> {
  const reply = await fetchFn(url);
  // The status is not looked at: a reply that reads as JSON is used as it is.
  return reply.json();
}

/** Ids come from the search reply: each travels as one encoded component, so a reply cannot add keys or paths. */
const idList = (ids: readonly string[]) => ids.map((id) => encodeURIComponent(id)).join(',');

/**
 * The abstract of each article from efetch's text: blocks are split at three
 * or more line breaks; in a block the text after the first "Abstract" line up
 * to the next blank line (or the block's end), trimmed, on one line.
 */
export function splitAbstracts(reply: string): (string | undefined)[] {
  return reply.split(/\n{3,}/).map((block) => {
    const m = /abstract\n([\s\S]+?)(?=\n\n|$)/i.exec(block);
    if (!m) return undefined;
    const abstract = m[1].trim().replace(/\n/g, ' ');
    return abstract || undefined;
  });
}

function articleOf(uid: string, record: unknown): PubMedArticle {
  const r = (record && typeof record === 'object' ? record : {}) as Record<string, unknown>;
  return {
    uid,
    title: text(r.title),
    source: text(r.source),
    pubdate: text(r.pubdate),
    authors: Array.isArray(r.authors) ? (r.authors as PubMedAuthor[]) : [],
  };
}

export async function searchPubMed(query: string, { base = serviceUrl('eutilsUrl'), fetchFn = fetch }: { base?: string; fetchFn?: Fetch } = {}): Promise<PubMedArticle[]> {
  const search = (await getJson(
    `${base}/entrez/eutils/esearch.fcgi?db=pubmed&term=${encodeURIComponent(query)}&retmax=${SEARCH_RESULTS}&retmode=json&sort=relevance`,
    fetchFn,
  )) as { esearchresult?: { idlist?: unknown } } | null;
  const rawIds = search?.esearchresult?.idlist;
  const ids = Array.isArray(rawIds) ? rawIds.map((id) => String(id)) : [];
  if (ids.length === 0) return [];

  const summary = (await getJson(`${base}/entrez/eutils/esummary.fcgi?db=pubmed&id=${idList(ids)}&retmode=json`, fetchFn)) as {
    result?: Record<string, unknown>;
  } | null;
  const result = summary?.result && typeof summary.result === 'object' ? summary.result : {};
  const articles = ids.map((id) => articleOf(id, Object.prototype.hasOwnProperty.call(result, id) ? result[id] : undefined)).filter((a) => a.title !== '');
  if (articles.length === 0) return [];

  const first = articles.slice(0, ABSTRACT_COUNT);
  const reply = await fetchFn(`${base}/entrez/eutils/efetch.fcgi?db=pubmed&id=${idList(first.map((a) => a.uid))}&rettype=abstract&retmode=text`);
  const abstracts = splitAbstracts(await reply.text());
  return articles.map((a, i) => (i < ABSTRACT_COUNT && abstracts[i] ? { ...a, abstract: abstracts[i] } : a));
}

/** The article's page on the PubMed web site. */
export function pubMedArticleUrl(uid: string, base: string = serviceUrl('pubmedUrl')): string {
  return `${base}/${encodeURIComponent(uid)}/`;
}

/** "A, B, C et al." from the first three author names; nothing without authors. */
export function authorLine(authors: readonly PubMedAuthor[]): string {
  const names = authors.map((a) => text(a?.name));
  const shown = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${shown} et al.` : shown;
}
