/**
 * Citation auto-fill: a pasted PubMed link or DOI becomes the form members
 * of a reference. The look-up never fails its caller: text that holds no
 * link comes back as title and url; a link whose look-up fails (offline,
 * refused, an error page, no record) comes back as the url alone with an
 * empty title, so the form says it could not auto-fill instead of passing
 * the link off as the article's title. Nothing is logged (the pasted text
 * may be anything the user copied).
 */
import { useCallback, useState } from 'react';
import { doiResolverUrl } from '../lib/links';
import type { EvidenceForm } from './records';
import { serviceHost, serviceUrl } from './services';

export const ESUMMARY_PATH = '/entrez/eutils/esummary.fcgi';
export const CROSSREF_WORKS_PATH = '/works/';

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const BARE_DOI = /^(10\.\d{4,}\/\S+)/;

class ShapeError extends Error {}

function fallback(input: string): EvidenceForm {
  return { title: input, authors: '', journal: '', year: '', url: input, level: '', notes: '' };
}

/** A link was found but its look-up gave no record: only the url is known. */
function lookUpFailed(input: string): EvidenceForm {
  return { ...fallback(input), title: '' };
}

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A member that must be a text when present. */
function textOf(v: unknown): string {
  if (v === undefined || v === null) return '';
  if (typeof v !== 'string') throw new ShapeError('not a text');
  return v;
}

/** A member that must be a list when present. */
function listOf(v: unknown): unknown[] {
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v)) throw new ShapeError('not a list');
  return v;
}

async function getJson(url: string): Promise<unknown> {
  const res = await fetch(url);
  return JSON.parse(await res.text()) as unknown;
}

/** The PubMed id of the first article link of the text (letter case significant), or null. */
export function pubmedIdOf(text: string, host: string = serviceHost('pubmedUrl')): string | null {
  const match = new RegExp(`${escapeRegExp(host)}/(\\d+)`).exec(text);
  return match ? match[1] : null;
}

/** The DOI of the text: after the resolver's host or a "/doi/" segment, else a bare DOI at the start. */
export function doiOf(text: string, resolverHost: string = new URL(doiResolverUrl()).host): string | null {
  const linked = new RegExp(`(?:${escapeRegExp(resolverHost)}/|/doi/)(10\\.[^\\s/?#]+/[^\\s?#]+)`, 'i').exec(text);
  if (linked) return linked[1];
  const bare = BARE_DOI.exec(text);
  return bare ? bare[1] : null;
}

async function fromPubmed(id: string, input: string): Promise<EvidenceForm | null> {
  const query = new URLSearchParams({ db: 'pubmed', id, retmode: 'json' });
  const reply = await getJson(`${serviceUrl('eutilsUrl')}${ESUMMARY_PATH}?${query.toString()}`);
  if (!isObject(reply)) throw new ShapeError('reply');
  const result = reply.result;
  if (result === undefined || result === null) return null;
  if (!isObject(result)) throw new ShapeError('result');
  const record = result[id];
  if (record === undefined || record === null) return null;
  if (!isObject(record)) throw new ShapeError('record');

  const authors = listOf(record.authors).map((a) => {
    if (!isObject(a)) throw new ShapeError('author');
    return textOf(a.name);
  });
  const pubdate = textOf(record.pubdate);
  const space = pubdate.indexOf(' ');
  return {
    title: textOf(record.title).replace(/\.$/, ''),
    authors: authors.join(', '),
    journal: textOf(record.fulljournalname) || textOf(record.source),
    year: space < 0 ? pubdate : pubdate.slice(0, space),
    url: input,
    level: '',
    notes: '',
  };
}

function firstText(v: unknown): string {
  return textOf(listOf(v)[0]);
}

function yearOf(date: unknown): string | null {
  if (date === undefined || date === null) return null;
  if (!isObject(date)) throw new ShapeError('date');
  const parts = listOf(date['date-parts']);
  if (parts.length === 0) return null;
  const first = listOf(parts[0])[0];
  if (first === undefined || first === null) return null;
  if (typeof first !== 'number' && typeof first !== 'string') throw new ShapeError('year');
  return String(first);
}

async function fromCrossref(doi: string, input: string): Promise<EvidenceForm | null> {
  const reply = await getJson(`${serviceUrl('crossrefUrl')}${CROSSREF_WORKS_PATH}${encodeURIComponent(doi)}`);
  if (!isObject(reply)) throw new ShapeError('reply');
  const message = reply.message;
  if (message === undefined || message === null) return null;
  if (!isObject(message)) throw new ShapeError('message');
  const authors = listOf(message.author).map((a) => {
    if (!isObject(a)) throw new ShapeError('author');
    return `${textOf(a.family)} ${textOf(a.given).charAt(0)}`.trim();
  });
  return {
    title: firstText(message.title),
    authors: authors.join(', '),
    journal: firstText(message['container-title']),
    year: yearOf(message['published-print']) ?? yearOf(message['published-online']) ?? '',
    url: input,
    level: '',
    notes: '',
  };
}

/** The form members for a pasted link or DOI; never rejects. */
export async function autoFillCitation(input: string): Promise<EvidenceForm> {
  let lookedUp = false;
  try {
    const pmid = pubmedIdOf(input);
    if (pmid) {
      lookedUp = true;
      const record = await fromPubmed(pmid, input);
      if (record) return record;
    }
    const doi = doiOf(input);
    if (doi) {
      lookedUp = true;
      const record = await fromCrossref(doi, input);
      if (record) return record;
    }
  } catch {
    // Unreachable, refused, not JSON or of another shape: the look-up failed.
  }
  return lookedUp ? lookUpFailed(input) : fallback(input);
}

export interface CitationAutofill {
  /** True while a look-up runs (the button reads "Fetching…"). */
  fetching: boolean;
  /** The form's message line ("" for none). */
  message: string;
  setMessage: (message: string) => void;
  /**
   * Looks the citation up and hands the result to `apply`, which lays it over
   * the form, opens the form and clears the citation input. Nothing for a
   * blank input.
   */
  fetchCitation: (input: string, apply: (result: EvidenceForm) => void) => Promise<void>;
}

/** The reference forms' look-up steps; `failureMessage` is shown when the result has neither title nor authors. */
export function useCitationAutofill(failureMessage: string): CitationAutofill {
  const [fetching, setFetching] = useState(false);
  const [message, setMessage] = useState('');
  const fetchCitation = useCallback(
    async (input: string, apply: (result: EvidenceForm) => void) => {
      const text = input.trim();
      if (!text) return;
      setFetching(true);
      setMessage('');
      let result: EvidenceForm;
      try {
        result = await autoFillCitation(text);
      } finally {
        setFetching(false);
      }
      if (!result.title && !result.authors) setMessage(failureMessage);
      apply(result);
    },
    [failureMessage],
  );
  return { fetching, message, setMessage, fetchCitation };
}
