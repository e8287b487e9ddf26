/**
 * The drawer's memory: what was asked, the two summaries, the results, the
 * recent queries and the added marks. It lives beside the component rather
 * than in it, because the shell gives way to the loading skeleton while a
 * procedure loads, and opening a procedure must not reset the drawer. It
 * lasts for the signed-in session: signing out clears it.
 */
import { useSyncExternalStore } from 'react';
import { useStore } from '../../store';
import { searchPubMed, type PubMedArticle } from './pubmed';
import { withRecent } from './queries';
import { summarizeWithClaude, summarizeWithGemini, SummaryFailure, type SummaryError } from './summaries';

export type Service = 'gemini' | 'claude';

export interface SummaryState {
  text: string | null;
  running: boolean;
  error: SummaryError | null;
}

export interface SearchState {
  results: PubMedArticle[] | null;
  running: boolean;
  error: string | null;
}

export interface DrawerState {
  open: boolean;
  input: string;
  activeQuery: string;
  service: Service;
  gemini: SummaryState;
  claude: SummaryState;
  search: SearchState;
  recent: string[];
  added: ReadonlySet<string>;
}

const IDLE_SUMMARY: SummaryState = { text: null, running: false, error: null };
const IDLE_SEARCH: SearchState = { results: null, running: false, error: null };

const initial = (): DrawerState => ({
  open: false,
  input: '',
  activeQuery: '',
  service: 'gemini',
  gemini: IDLE_SUMMARY,
  claude: IDLE_SUMMARY,
  search: IDLE_SEARCH,
  recent: [],
  added: new Set(),
});

let state: DrawerState = initial();
const listeners = new Set<() => void>();

export function getDrawer(): DrawerState {
  return state;
}

export function setDrawer(patch: Partial<DrawerState> | ((d: DrawerState) => Partial<DrawerState>)): void {
  state = { ...state, ...(typeof patch === 'function' ? patch(state) : patch) };
  for (const l of listeners) l();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** The drawer state, re-rendering on each change. */
export function useDrawer(): DrawerState {
  return useSyncExternalStore(subscribe, getDrawer);
}

// Each section answers only the latest submission it serves; replies of an older one are dropped.
const serving = { gemini: 0, claude: 0, search: 0, next: 0, session: 0 };

const messageOf = (e: unknown): string => (e instanceof SummaryFailure ? e.code : e instanceof Error ? e.message : String(e));

function runSummary(which: Service, query: string, n: number): void {
  const { geminiKey, apiKey } = useStore.getState();
  const key = which === 'gemini' ? geminiKey : apiKey;
  const patch = (s: Partial<SummaryState>) => setDrawer((d) => ({ [which]: { ...d[which], ...s } }));
  if (!key) {
    patch({ error: 'no_key' });
    return;
  }
  serving[which] = n;
  const session = serving.session;
  patch({ text: null, running: true, error: null });
  const current = () => serving.session === session && serving[which] === n;
  (which === 'gemini' ? summarizeWithGemini(query, key) : summarizeWithClaude(query, key)).then(
    (text) => current() && patch({ text, running: false, error: null }),
    (e: unknown) => current() && patch({ text: null, running: false, error: messageOf(e) }),
  );
}

function runSearch(query: string, n: number): void {
  serving.search = n;
  const session = serving.session;
  const current = () => serving.session === session && serving.search === n;
  setDrawer({ search: { results: null, running: true, error: null } });
  searchPubMed(query).then(
    (results) => current() && setDrawer({ search: { results, running: false, error: null } }),
    (e: unknown) => current() && setDrawer({ search: { results: null, running: false, error: messageOf(e) } }),
  );
}

/** Submits a question: both lines of work start and neither is waited for. */
export function submitQuery(text: string): void {
  const query = text.trim();
  if (!query) return;
  const n = ++serving.next;
  setDrawer((d) => ({ activeQuery: query, input: '', recent: withRecent(d.recent, query), open: true }));
  runSummary(getDrawer().service, query, n);
  runSearch(query, n);
}

/** Clears what was found; running lines, the input, the choice, recents and marks stay. */
export function resetSearch(): void {
  setDrawer((d) => ({
    gemini: { ...d.gemini, text: null, error: null },
    claude: { ...d.claude, text: null, error: null },
    search: { ...d.search, results: null, error: null },
    activeQuery: '',
  }));
}

export function markAdded(uid: string): void {
  setDrawer((d) => ({ added: new Set(d.added).add(uid) }));
}

/** Back to the first state; replies still on their way are dropped. */
export function resetDrawer(): void {
  serving.session++;
  setDrawer(initial());
}

// A new session starts from nothing.
useStore.subscribe((s, before) => {
  if (before.isAuthenticated && !s.isAuthenticated) resetDrawer();
});
