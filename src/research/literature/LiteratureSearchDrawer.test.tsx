// @vitest-environment jsdom
// The literature drawer in a DOM against the loopback service stand-in:
// widths, the blank-input rules, recent queries, the no-key notice beside the
// results, stale replies, and the summary rendering rules.
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { byRole, byText, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { setServiceOverrides } from '../services';
import { startServiceFixture, type FixtureReply, type ServiceFixture } from '../testing/serviceFixture';
import { boldSpans, EvidenceSummaryView } from './EvidenceSummaryView';
import { resetDrawer } from './drawerState';
import { LiteratureSearchDrawer } from './LiteratureSearchDrawer';
import { GEMINI_SUMMARY_PATH } from './summaries';

let fx: ServiceFixture;
let undoOverrides: () => void;
beforeAll(async () => {
  fx = await startServiceFixture();
  undoOverrides = setServiceOverrides({ eutilsUrl: fx.url, geminiUrl: fx.url, pubmedUrl: `${fx.url}/pubmed`, openEvidenceUrl: `${fx.url}/oe` });
});
afterAll(async () => {
  undoOverrides();
  await fx.close();
});

function routeSearch(ids: string[]) {
  fx.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ids } } });
  fx.route('/entrez/eutils/esummary.fcgi', (r) => {
    const asked = decodeURIComponent(/id=([^&]*)/.exec(r.query)![1]).split(',');
    return { json: { result: Object.fromEntries(asked.map((id) => [id, { title: `Article ${id}`, pubdate: '2020', source: 'JBJS', authors: [] }])) } };
  });
  fx.route('/entrez/eutils/efetch.fcgi', { text: '' });
}

beforeEach(() => {
  fx.clearRoutes();
  fx.reset();
  resetStore({ isAuthenticated: true, geminiKey: '', apiKey: '' });
  resetDrawer();
  routeSearch(['1']);
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

const drawer = () => document.querySelector<HTMLElement>('.lit-drawer')!;
const width = () => drawer().style.getPropertyValue('--lit-width');
const input = () => document.querySelector<HTMLInputElement>('.lit-input')!;
const button = (name: string) => byRole('button', name) as HTMLButtonElement;
const text = () => drawer().textContent ?? '';

async function until(check: () => void) {
  await vi.waitFor(async () => {
    await act(async () => {});
    check();
  });
}

async function submit(query: string) {
  typeInto(input(), query);
  pressKey('Enter', input());
  await act(async () => {});
}

function openDrawer() {
  mount(<LiteratureSearchDrawer />);
  expect(width()).toBe('28px');
  click(document.querySelector('.lit-tab')!);
}

describe('the literature drawer', () => {
  it('opens at 300 px, widens while a search runs or shows results, and narrows again after "✕"', async () => {
    mount(<LiteratureSearchDrawer />);
    expect(width()).toBe('28px');
    const tab = document.querySelector<HTMLButtonElement>('.lit-tab')!;
    expect(tab.title).toBe('Search PubMed and clinical evidence');
    click(tab);
    expect(width()).toBe('300px');
    expect(tab.title).toBe('Close literature search');
    // A blank input submits nothing.
    expect(button('Go').disabled).toBe(true);
    const oe = document.querySelector<HTMLButtonElement>('.lit-open-evidence')!;
    expect([oe.disabled, oe.title]).toEqual([true, 'Type a query first']);
    typeInto(input(), '  ');
    pressKey('Enter', input());
    expect(fx.requests).toEqual([]);

    typeInto(input(), 'TXA knee ');
    expect(oe.title).toBe('Open Evidence — query copied, paste (Ctrl+V) + Enter to search "TXA knee "');
    pressKey('Enter', input());
    expect(input().value).toBe('');
    expect(width()).toBe('400px');
    expect(text()).toContain('"TXA knee"');
    expect(oe.disabled).toBe(true);
    await until(() => expect(text()).toContain('Article 1'));
    // Gemini chosen without a key: its notice beside the results.
    expect(text()).toContain('No Gemini key — add one in Settings (free).');
    click(byRole('button', '✕'));
    await until(() => expect(width()).toBe('300px'));
    expect(text()).toContain('Quick Reference');
    expect(text()).toContain('Recent');
  });

  it('keeps its state while the shell gives way to the loading screen, and forgets it on sign-out', async () => {
    openDrawer();
    await submit('knee');
    await until(() => expect(text()).toContain('Article 1'));
    unmountAll();
    mount(<LiteratureSearchDrawer />);
    expect(width()).toBe('400px');
    expect(text()).toContain('"knee"');
    expect(text()).toContain('Article 1');
    act(() => resetStore({ isAuthenticated: false }));
    expect(width()).toBe('28px');
  });

  it('keeps eight recent queries, newest first, moving a repeated one to the front', async () => {
    openDrawer();
    for (let i = 1; i <= 9; i++) {
      await submit(`q${i}`);
      await until(() => expect(text()).toContain('Article 1'));
    }
    await submit('q5');
    await until(() => expect(text()).toContain('Article 1'));
    click(byRole('button', '✕'));
    await until(() => expect(text()).toContain('Recent'));
    const chips = [...document.querySelectorAll('section[aria-label="Recent"] .lit-chip')].map((c) => c.textContent);
    expect(chips).toEqual(['q5', 'q9', 'q8', 'q7', 'q6', 'q4', 'q3', 'q2']);
  });

  it('drops a slow reply of an earlier search once a newer one was submitted', async () => {
    let releaseFirst!: (reply: FixtureReply) => void;
    fx.route('/entrez/eutils/esearch.fcgi', (r) =>
      r.query.includes('term=first') ? new Promise<FixtureReply>((res) => (releaseFirst = res)) : { json: { esearchresult: { idlist: ['2'] } } },
    );
    openDrawer();
    await submit('first');
    await until(() => expect(releaseFirst).toBeDefined());
    await submit('second');
    await until(() => expect(text()).toContain('Article 2'));
    releaseFirst({ json: { esearchresult: { idlist: ['1'] } } });
    await until(() => expect(fx.requests.filter((r) => r.path.endsWith('esummary.fcgi'))).toHaveLength(2));
    await act(async () => {});
    expect(text()).toContain('Article 2');
    expect(text()).not.toContain('Article 1');
  });

  it('shows a Gemini summary, the quota notice, and a Claude summary beside the earlier Gemini one', async () => {
    resetStore({ geminiKey: 'g-key', apiKey: '' });
    fx.route(GEMINI_SUMMARY_PATH, { json: { candidates: [{ content: { parts: [{ text: '**Summary**\nUse it.' }] } }] } });
    openDrawer();
    await submit('tourniquet');
    await until(() => expect(text()).toContain('Use it.'));
    expect(byText('Summary').className).toBe('lit-sum-heading');
    click(byRole('button', 'Claude'));
    await submit('second question');
    await until(() => expect(text()).toContain('No Anthropic key — add one in Settings.'));
    expect(text()).toContain('Use it.');

    fx.route(GEMINI_SUMMARY_PATH, { status: 429, json: { error: { message: 'Resource exhausted, limit: 0' } } });
    click(byRole('button', 'Gemini'));
    await submit('third');
    await until(() => expect(text()).toContain('API key quota exhausted. Get a free key at'));
    expect(text()).not.toContain('Error: ');
  });
});

describe('EvidenceSummaryView', () => {
  it.each([
    ['**Summary**', '.lit-sum-heading', 'Summary'],
    ['  **Level of Evidence**: [e.g., Level I – RCTs]', '.lit-sum-badge', '[e.g., Level I – RCTs]'],
    ['- first point', '.lit-sum-bullet', '•first point'],
    ['• second **bold** point', '.lit-sum-bullet strong', 'bold'],
    ['plain *single* # text', '.lit-sum-line', 'plain *single* # text'],
    ['**', '.lit-sum-line', '**'],
  ])('%j', (line, selector, shown) => {
    mount(<EvidenceSummaryView text={line} />);
    expect(document.querySelector(selector)?.textContent).toBe(shown);
  });

  it('keeps blank lines as spacers and never reads HTML', () => {
    mount(<EvidenceSummaryView text={'a\n\n<b>x</b>'} />);
    expect(document.querySelectorAll('.lit-sum-gap')).toHaveLength(1);
    expect(document.querySelector('b')).toBeNull();
    expect(boldSpans('a **b** c **d**').length).toBe(4);
  });
});
