// The literature services against a loopback stand-in for E-utilities and
// Gemini: the exact requests, how efetch's text is split into abstracts, the
// empty search, failures, and that the Gemini key never appears in an address.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startServiceFixture, type ServiceFixture } from '../testing/serviceFixture';
import { searchPubMed, splitAbstracts } from './pubmed';
import { EVIDENCE_SUMMARY_PROMPT } from './queries';
import { GEMINI_SUMMARY_PATH, summarizeWithGemini } from './summaries';

let fx: ServiceFixture;
beforeAll(async () => {
  fx = await startServiceFixture();
});
afterAll(() => fx.close());
beforeEach(() => {
  fx.clearRoutes();
  fx.reset();
});

const summaryOf = (ids: string[], extra: Record<string, unknown> = {}) => ({
  result: {
    uids: ids,
    ...Object.fromEntries(ids.map((id) => [id, { title: `Title ${id}`, source: 'J Bone', pubdate: '2021 Mar', authors: [{ name: `A${id}` }] }])),
    ...extra,
  },
});

describe('searchPubMed', () => {
  it('asks for five ids by relevance, their summaries, and the abstracts of the first three', async () => {
    const ids = ['11', '22', '33', '44'];
    fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ids } } });
    fx.route('/entrez/eutils/esummary.fcgi', { json: summaryOf(ids) });
    fx.route('/entrez/eutils/efetch.fcgi', { text: '1. one\n\nAbstract\nFirst\nline.\n\nPMID: 11\n\n\n2. two\n\nno abstract here\n\n\n\n3. three\nABSTRACT\nThird.' });
    const articles = await searchPubMed('ACL graft & "tunnel"', { base: fx.url });
    expect(fx.requests.map((r) => [r.path, r.query])).toEqual([
      ['/entrez/eutils/esearch.fcgi', 'db=pubmed&term=ACL%20graft%20%26%20%22tunnel%22&retmax=5&retmode=json&sort=relevance'],
      ['/entrez/eutils/esummary.fcgi', 'db=pubmed&id=11,22,33,44&retmode=json'],
      ['/entrez/eutils/efetch.fcgi', 'db=pubmed&id=11,22,33&rettype=abstract&retmode=text'],
    ]);
    expect(articles.map((a) => [a.uid, a.title, a.abstract])).toEqual([
      ['11', 'Title 11', 'First line.'],
      ['22', 'Title 22', undefined],
      ['33', 'Title 33', 'Third.'],
      ['44', 'Title 44', undefined],
    ]);
  });

  it('drops untitled articles and asks nothing more when no ids are found', async () => {
    fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: {} } });
    expect(await searchPubMed('nothing', { base: fx.url })).toEqual([]);
    expect(fx.requests).toHaveLength(1);

    fx.reset();
    fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ['1', '2'] } } });
    fx.route('/entrez/eutils/esummary.fcgi', { json: { result: { '1': { title: '' }, '2': { title: 'Kept' } } } });
    fx.route('/entrez/eutils/efetch.fcgi', { text: '' });
    const articles = await searchPubMed('q', { base: fx.url });
    expect(articles).toEqual([{ uid: '2', title: 'Kept', source: '', pubdate: '', authors: [] }]);
    expect(fx.requests.at(-1)!.query).toContain('id=2&');
  });

  it('sends ids from the reply as single components, so a reply cannot add query keys', async () => {
    fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ['7&db=other'] } } });
    fx.route('/entrez/eutils/esummary.fcgi', { json: { result: { '7&db=other': { title: 'T' } } } });
    fx.route('/entrez/eutils/efetch.fcgi', { text: '' });
    await searchPubMed('q', { base: fx.url });
    expect(fx.requests[1].query).toBe('db=pubmed&id=7%26db%3Dother&retmode=json');
  });

  it('does not look at statuses, but a dropped abstract reply fails the whole search', async () => {
    fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ['1'] } } });
    fx.route('/entrez/eutils/esummary.fcgi', { json: summaryOf(['1']) });
    fx.route('/entrez/eutils/efetch.fcgi', { status: 500, text: 'Internal error' });
    expect((await searchPubMed('q', { base: fx.url })).map((a) => a.abstract)).toEqual([undefined]);
    fx.route('/entrez/eutils/efetch.fcgi', { text: '1. x\nAbstract\nlong enough text to cut', cut: true });
    await expect(searchPubMed('q', { base: fx.url })).rejects.toThrow();
    fx.route('/entrez/eutils/esearch.fcgi', { status: 502, text: '<html>bad gateway' });
    await expect(searchPubMed('q', { base: fx.url })).rejects.toThrow(/JSON/);
  });
});

describe('splitAbstracts', () => {
  it.each([
    ['mixed case headings', 'Abstract\nOne.\n\n\nabstract\nTwo\nlines.\n\nrest', ['One.', 'Two lines.']],
    ['a block without an abstract', 'Title only\n\n\n\nAbstract\nB', [undefined, 'B']],
    ['"Abstract" without a following line', 'Abstract', [undefined]],
    ['the abstract ends at the block end', 'x\nAbstract\n  padded  ', ['padded']],
  ])('%s', (_, text, expected) => {
    expect(splitAbstracts(text)).toEqual(expected);
  });
});

describe('summarizeWithGemini', () => {
  it('posts the fixed body with the key in its header and nowhere in the address', async () => {
    fx.route(GEMINI_SUMMARY_PATH, { json: { candidates: [{ content: { parts: [{ text: '**Summary**\nYes.' }] } }] } });
    const key = 'AIza&key=#other';
    expect(await summarizeWithGemini('TXA dose?', key, { base: fx.url })).toBe('**Summary**\nYes.');
    const [request] = fx.requests;
    expect([request.method, request.path, request.query]).toEqual(['POST', GEMINI_SUMMARY_PATH, '']);
    expect(request.headers['x-goog-api-key']).toBe(key);
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.body).toBe(
      `{"system_instruction":{"parts":[{"text":${JSON.stringify(EVIDENCE_SUMMARY_PROMPT)}}]},"contents":[{"parts":[{"text":"TXA dose?"}]}],"generationConfig":{"maxOutputTokens":600,"temperature":0.3}}`,
    );
  });

  it.each([
    ['a refusal with its message', { status: 400, json: { error: { message: 'API key not valid.' } } }, 'API key not valid.'],
    ['a refusal without one', { status: 403, json: {} }, 'Gemini API error'],
    ['a used-up free tier', { status: 429, json: { error: { message: 'Quota exceeded; limit: 0' } } }, 'quota_exceeded'],
    ['the word quota', { status: 429, json: { error: { message: 'You exceeded your current quota' } } }, 'quota_exceeded'],
    ['a body that is not JSON', { status: 200, text: '<html>' }, /JSON/],
  ])('fails with %s', async (_, reply, error) => {
    fx.route(GEMINI_SUMMARY_PATH, reply);
    const failure = await summarizeWithGemini('q', 'k', { base: fx.url }).catch((e: Error) => e.message);
    if (error instanceof RegExp) expect(failure).toMatch(error);
    else expect(failure).toBe(error);
  });

  it('answers "No response" without candidates, and sends nothing without a key', async () => {
    fx.route(GEMINI_SUMMARY_PATH, { json: { candidates: [] } });
    expect(await summarizeWithGemini('q', 'k', { base: fx.url })).toBe('No response');
    fx.reset();
    await expect(summarizeWithGemini('q', '', { base: fx.url })).rejects.toThrow('no_key');
    expect(fx.requests).toEqual([]);
  });
});
