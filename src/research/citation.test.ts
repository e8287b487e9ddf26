// Citation auto-fill against a loopback stand-in of E-utilities and Crossref:
// what was pasted, which request went out (or none), and the fields returned.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { autoFillCitation } from './citation';
import { setServiceOverrides } from './services';
import { closedPortUrl, startServiceFixture, type FixtureReply, type ServiceFixture } from './testing/serviceFixture';

let fixture: ServiceFixture;
let undo: () => void;

const PUBMED = 'https://pubmed.ncbi.nlm.nih.gov';
const esummaryQuery = (id: string) => `db=pubmed&id=${id}&retmode=json`;
const summary = (id: string, record: Record<string, unknown>) => ({ json: { header: {}, result: { uids: [id], [id]: record } } });
const work = (message: Record<string, unknown>) => ({ json: { status: 'ok', message } });

const PUBMED_RECORD = {
  title: 'Outcomes after repair.',
  authors: [{ name: 'Kestrin J' }, { name: 'Faddon B' }],
  fulljournalname: 'Journal of Joints',
  source: 'J Joints',
  pubdate: '2019 Mar 15',
};
const CROSSREF_RECORD = {
  title: ['A trial of things'],
  author: [
    { family: 'Kestrin', given: 'Jane' },
    { family: 'Faddon', given: 'Bo' },
  ],
  'container-title': ['Bone Letters'],
  'published-print': { 'date-parts': [[2021, 4]] },
  'published-online': { 'date-parts': [[2020, 12]] },
};

// Replies by request path (E-utilities by id, Crossref by encoded DOI).
const ROUTES: Record<string, (query: string) => FixtureReply> = {
  '/entrez/eutils/esummary.fcgi': (query) => {
    const id = new URLSearchParams(query).get('id') ?? '';
    const records: Record<string, Record<string, unknown>> = {
      '31234567': PUBMED_RECORD,
      '222': { title: 'Two stops..', authors: [], fulljournalname: '', source: 'Src', pubdate: '2020' },
      '333': { title: 'No journal', source: '' },
    };
    return records[id] ? summary(id, records[id]) : { json: { result: { uids: [] } } };
  },
  '/works/10.1000%2Fabc123': () => work(CROSSREF_RECORD),
  '/works/10.1016%2Fj.arth.2020.01.002': () => work(CROSSREF_RECORD),
  '/works/10.5555%2Fpart%2Fsub.7': () => work({ ...CROSSREF_RECORD, 'published-print': undefined }),
  '/works/10.2000%2Fnames': () =>
    work({ title: ['Names'], author: [{ family: 'Solo' }, { given: 'Ingrid' }], 'published-online': { 'date-parts': [[2018]] } }),
  '/works/10.2000%2Fnodate': () => work({ title: ['Undated'], 'published-other': { 'date-parts': [[1999]] } }),
  '/works/10.2000%2Fempty': () => work({}),
  '/works/10.2000%2Fnomessage': () => ({ json: { status: 'ok' } }),
  '/works/10.2000%2Fhtml500': () => ({ status: 500, text: '<html><body>Server error</body></html>', contentType: 'text/html' }),
  '/works/10.2000%2Fcut': () => ({ ...work(CROSSREF_RECORD), cut: true }),
  '/works/10.2000%2Fnotfound': () => ({ status: 404, json: { message: { title: ['Status ignored'] } } }),
  '/works/10.2000%2Fbadshape': () => work({ title: 'not a list' }),
};

beforeAll(async () => {
  fixture = await startServiceFixture();
  for (const [path, reply] of Object.entries(ROUTES)) fixture.route(path, (req) => reply(req.query));
  undo = setServiceOverrides({ eutilsUrl: fixture.url, crossrefUrl: fixture.url, pubmedUrl: PUBMED });
});
afterAll(async () => {
  undo();
  await fixture.close();
});
beforeEach(() => fixture.reset());

const EMPTY = { title: '', authors: '', journal: '', year: '', level: '', notes: '' };
const fb = (input: string) => ({ ...EMPTY, title: input, url: input });
const crossrefFields = { title: 'A trial of things', authors: 'Kestrin J, Faddon B', journal: 'Bone Letters', year: '2021' };
const pubmedFields = { title: 'Outcomes after repair', authors: 'Kestrin J, Faddon B', journal: 'Journal of Joints', year: '2019' };
const esummary = (id: string) => `GET /entrez/eutils/esummary.fcgi?${esummaryQuery(id)}`;
const works = (encoded: string) => `GET /works/${encoded}`;

describe('autoFillCitation', () => {
  it.each<[string, string, string[], Partial<ReturnType<typeof fb>> | 'fallback' | 'failed']>([
    ['PubMed link with a trailing slash', `${PUBMED}/31234567/`, [esummary('31234567')], pubmedFields],
    ['PubMed link with a query after the id', `${PUBMED}/31234567?from=search`, [esummary('31234567')], pubmedFields],
    ['PubMed title with two full stops loses one; journal falls back to source', `${PUBMED}/222`, [esummary('222')], {
      title: 'Two stops.',
      authors: '',
      journal: 'Src',
      year: '2020',
    }],
    ['PubMed record without journal or date', `${PUBMED}/333`, [esummary('333')], { title: 'No journal', journal: '', year: '' }],
    ['PubMed link in capitals is not one', 'https://PUBMED.NCBI.NLM.NIH.GOV/31234567', [], 'fallback'],
    ['PubMed link in capitals that holds a DOI', 'https://PUBMED.NCBI.NLM.NIH.GOV/doi/10.1000/abc123', [works('10.1000%2Fabc123')], crossrefFields],
    ['unknown PubMed id without a DOI', `${PUBMED}/999`, [esummary('999')], 'failed'],
    ['unknown PubMed id then the DOI', `${PUBMED}/999 doi.org/10.1000/abc123`, [esummary('999'), works('10.1000%2Fabc123')], crossrefFields],
    ['resolver link', 'https://doi.org/10.1000/abc123', [works('10.1000%2Fabc123')], crossrefFields],
    ['older resolver host, letter case ignored', 'http://DX.DOI.ORG/10.1000/abc123', [works('10.1000%2Fabc123')], crossrefFields],
    ['DOI with further slashes, online date only', 'https://doi.org/10.5555/part/sub.7#top', [works('10.5555%2Fpart%2Fsub.7')], {
      ...crossrefFields,
      year: '2020',
    }],
    ['publisher "doi" segment with a query', 'https://www.example.org/doi/10.1016/j.arth.2020.01.002?via=ihub', [
      works('10.1016%2Fj.arth.2020.01.002'),
    ], crossrefFields],
    ['publisher segment between "doi" and the DOI', 'https://www.example.org/doi/full/10.1016/j.arth.2020.01.002', [], 'fallback'],
    ['bare DOI followed by words', '10.1000/abc123 was cited', [works('10.1000%2Fabc123')], crossrefFields],
    ['bare DOI with three digits', '10.100/abc', [], 'fallback'],
    ['bare DOI not at the start', 'see 10.1000/abc123', [], 'fallback'],
    ['authors without given or family name; no print date', '10.2000/names', [works('10.2000%2Fnames')], {
      title: 'Names',
      authors: 'Solo, I',
      journal: '',
      year: '2018',
    }],
    ['no print or online date; other dates ignored', '10.2000/nodate', [works('10.2000%2Fnodate')], { title: 'Undated', year: '' }],
    ['record with nothing in it', '10.2000/empty', [works('10.2000%2Fempty')], { title: '', authors: '', journal: '', year: '' }],
    ['status code is not looked at', '10.2000/notfound', [works('10.2000%2Fnotfound')], { title: 'Status ignored' }],
    ['reply without message', '10.2000/nomessage', [works('10.2000%2Fnomessage')], 'failed'],
    ['HTML error page', '10.2000/html500', [works('10.2000%2Fhtml500')], 'failed'],
    ['body cut short', '10.2000/cut', [works('10.2000%2Fcut')], 'failed'],
    ['member of another shape', '10.2000/badshape', [works('10.2000%2Fbadshape')], 'failed'],
    ['another site without a DOI', 'https://example.org/articles/12345', [], 'fallback'],
  ])('%s', async (_name, input, expectedRequests, expected) => {
    const log = vi.spyOn(console, 'log');
    const warn = vi.spyOn(console, 'warn');
    const error = vi.spyOn(console, 'error');
    const result = await autoFillCitation(input);
    expect(fixture.requests.map((r) => `${r.method} ${r.path}${r.query ? `?${r.query}` : ''}`)).toEqual(expectedRequests);
    if (expected === 'fallback') expect(result).toEqual(fb(input));
    else if (expected === 'failed') expect(result).toEqual({ ...EMPTY, url: input });
    else expect(result).toEqual({ ...EMPTY, url: input, ...expected });
    expect(Object.keys(result)).toEqual(['title', 'authors', 'journal', 'year', 'url', 'level', 'notes']);
    expect([log, warn, error].map((s) => s.mock.calls.length)).toEqual([0, 0, 0]);
    for (const r of fixture.requests) expect(r.headers['content-type']).toBeUndefined();
  });

  it('gives the url alone, no title, when the service is not listening', async () => {
    const restore = setServiceOverrides({ crossrefUrl: await closedPortUrl() });
    try {
      expect(await autoFillCitation('10.1000/abc123')).toEqual({ ...EMPTY, url: '10.1000/abc123' });
    } finally {
      restore();
    }
  });
});
