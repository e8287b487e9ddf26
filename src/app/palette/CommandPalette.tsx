/**
 * The command palette: an overlay that searches the whole library and jumps
 * to a hit, with a few quick actions. Ctrl+K or Cmd+K anywhere toggles it.
 * In the input, ↑ and ↓ move the highlight through the listed lines and
 * Enter runs the highlighted one.
 *
 * The typed text lives in the open panel, so closing the palette forgets it;
 * closing also cancels a search still waiting for its keystroke pause and
 * clears the stored results.
 */
import { Search } from 'lucide-react';
import { useCallback, useDeferredValue, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useStore, type GlobalSearchGroup, type GlobalSearchResult, type GlobalSearchResults } from '../../store';
import { WINDOW_FROM, WindowedRows } from '../../ui/WindowedRows';
import { openSearchHit, PALETTE_GROUPS, visibleQuickActions, type QuickAction } from './paletteModel';

/** The pause after the last keystroke before the search runs. */
export const SEARCH_DELAY_MS = 300;
/** The input takes the focus once the panel is on screen. */
const FOCUS_DELAY_MS = 50;

const close = () => useStore.getState().setGlobalSearchOpen(false);

function logFailure(what: string) {
  return (err: unknown) => console.error(`[Selvane] ${what} failed:`, err);
}

/** One runnable line of the body, in the order the arrow keys walk them. */
interface Entry {
  key: string;
  run(): void;
}

function runQuickAction(q: QuickAction) {
  void Promise.resolve(q.run(useStore.getState())).catch(logFailure(`quick action ${q.id}`));
  close();
}

function openHit(hit: GlobalSearchResult) {
  void openSearchHit(hit, useStore.getState()).catch(logFailure('opening a search hit'));
  close();
}

/** The quick actions, then the hits of the shown groups, as the body lists them. */
function entriesOf(quick: readonly QuickAction[], results: GlobalSearchResults | null, filters: Record<GlobalSearchGroup, boolean>, withHits: boolean): Entry[] {
  const entries: Entry[] = quick.map((q) => ({ key: `quick:${q.id}`, run: () => runQuickAction(q) }));
  if (withHits && results) {
    for (const g of PALETTE_GROUPS) {
      if (!filters[g.id]) continue;
      for (const hit of results[g.id]) entries.push({ key: `${g.id}:${hit.id}`, run: () => openHit(hit) });
    }
  }
  return entries;
}

function itemProps(key: string, activeKey: string | null) {
  const active = key === activeKey;
  return {
    className: `palette-item${active ? ' active' : ''}`,
    'data-entry': key,
    'aria-current': active ? ('true' as const) : undefined,
  };
}

function QuickActions({ actions, activeKey }: { actions: readonly QuickAction[]; activeKey: string | null }) {
  return (
    <section className="palette-group" aria-label="Quick Actions">
      <h3 className="palette-group-header">
        <span>Quick Actions</span>
      </h3>
      {actions.map((q) => (
        <button key={q.id} type="button" {...itemProps(`quick:${q.id}`, activeKey)} onClick={() => runQuickAction(q)}>
          <span className="palette-item-icon" aria-hidden="true">
            <q.icon size={16} />
          </span>
          <span className="palette-item-text">
            <span className="palette-item-title">{q.label}</span>
            <span className="palette-item-subtitle">{q.description}</span>
          </span>
        </button>
      ))}
    </section>
  );
}

/**
 * Lines drawn at first, over the groups in their order: the groups and the
 * first screenful of hits show at once, and the rest follows in a render of
 * its own, which a keystroke may interrupt.
 */
const FIRST_HITS = 16;

/** Each group's key of a hit, one function per group for the life of the page. */
const HIT_KEYS = Object.fromEntries(PALETTE_GROUPS.map((g) => [g.id, (hit: GlobalSearchResult) => `${g.id}:${hit.id}`])) as Record<
  GlobalSearchGroup,
  (hit: GlobalSearchResult) => string
>;
/** A hit's height as laid out: a title line, and a subtitle line when it has one. */
const hitHeight = (hit: GlobalSearchResult) => (hit.subtitle ? 52 : 35);

function hitButton(hit: GlobalSearchResult, key: string, activeKey: string | null) {
  return (
    <button key={key} type="button" {...itemProps(key, activeKey)} onClick={() => openHit(hit)}>
      <span className="palette-item-text">
        <span className="palette-item-title">{hit.title}</span>
        {hit.subtitle && <span className="palette-item-subtitle">{hit.subtitle}</span>}
      </span>
    </button>
  );
}

/**
 * The hits of one group. A long group (a common word finds hundreds) draws
 * the hits in and near the visible part of the body only; the highlighted
 * one stays drawn wherever the body is scrolled, so the arrow keys reach it.
 * A short group is drawn whole, as it is.
 */
function GroupHits({ group, hits, activeKey }: { group: GlobalSearchGroup; hits: readonly GlobalSearchResult[]; activeKey: string | null }) {
  const rowKey = HIT_KEYS[group];
  const render = useCallback((hit: GlobalSearchResult) => hitButton(hit, rowKey(hit), activeKey), [rowKey, activeKey]);
  if (hits.length <= WINDOW_FROM) return hits.map((hit) => hitButton(hit, rowKey(hit), activeKey));
  return <WindowedRows rows={hits} rowKey={rowKey} estimate={hitHeight} render={render} keep={[activeKey]} />;
}

function Hits({ activeKey }: { activeKey: string | null }) {
  const results = useStore((s) => s.globalSearchResults);
  const filters = useStore((s) => s.globalSearchFilters);
  const complete = useDeferredValue(results, null);
  if (!results) return null;
  const whole = complete === results;
  const groups = PALETTE_GROUPS.filter((g) => filters[g.id] && results[g.id].length > 0);
  // Each group starts after the lines of the groups above it.
  const before = groups.map((_, i) => groups.slice(0, i).reduce((n, g) => n + results[g.id].length, 0));
  return (
    <>
      {groups.map((g, i) => {
        const hits = whole ? results[g.id] : results[g.id].slice(0, Math.max(0, FIRST_HITS - before[i]));
        return (
          <section key={g.id} className="palette-group" aria-label={g.label} aria-busy={whole ? undefined : true}>
            <h3 className="palette-group-header">
              <span aria-hidden="true">
                <g.icon size={13} />
              </span>
              <span>{g.label}</span>
              <span className="palette-group-count">{results[g.id].length}</span>
            </h3>
            <GroupHits group={g.id} hits={hits} activeKey={activeKey} />
          </section>
        );
      })}
    </>
  );
}

function Chips({ text, searched }: { text: string; searched: boolean }) {
  const results = useStore((s) => s.globalSearchResults);
  const filters = useStore((s) => s.globalSearchFilters);
  const typed = text.trim() !== '';
  return (
    <div className="palette-chips" role="group" aria-label="Filter results">
      {PALETTE_GROUPS.map((g) => (
        <button
          key={g.id}
          type="button"
          className={`palette-chip${filters[g.id] ? ' on' : ''}`}
          aria-pressed={filters[g.id]}
          onClick={() => useStore.getState().toggleGlobalSearchFilter(g.id)}
        >
          <span aria-hidden="true">
            <g.icon size={13} />
          </span>
          <span>{g.label}</span>
          {typed && <span className="palette-chip-count">{searched && results ? results[g.id].length : 0}</span>}
        </button>
      ))}
    </div>
  );
}

function PalettePanel() {
  const [text, setText] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const query = useStore((s) => s.globalSearchQuery);
  const loading = useStore((s) => s.globalSearchLoading);
  const error = useStore((s) => s.globalSearchError);
  const results = useStore((s) => s.globalSearchResults);
  const filters = useStore((s) => s.globalSearchFilters);
  // The highlighted line, by its place in the body; a new text starts again at the first.
  const [active, setActive] = useState(0);
  const body = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const focus = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS);
    return () => {
      clearTimeout(focus);
      // Closing: the last keystroke's search must not run for text that is gone.
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      useStore.getState().clearGlobalSearch();
    };
  }, []);

  const type = (value: string) => {
    setText(value);
    setActive(0);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      void useStore.getState().runGlobalSearch(value);
    }, SEARCH_DELAY_MS);
  };

  const typed = text.trim() !== '';
  // The shown results belong to this text only once its search has run.
  const searched = typed && query === text && !loading;
  const quick = visibleQuickActions(text);
  const hitCount = results ? PALETTE_GROUPS.reduce((n, g) => n + results[g.id].length, 0) : 0;

  const entries = entriesOf(quick, results, filters, searched && !error);
  const current = entries.length === 0 ? -1 : Math.min(active, entries.length - 1);
  const activeKey = current < 0 ? null : entries[current].key;

  useEffect(() => {
    if (activeKey === null) return;
    const items = body.current ? [...body.current.querySelectorAll<HTMLElement>('[data-entry]')] : [];
    const item = items.find((el) => el.dataset.entry === activeKey);
    item?.scrollIntoView?.({ block: 'nearest' });
  }, [activeKey]);

  const onInputKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (entries.length === 0) return;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setActive(Math.max(0, Math.min(entries.length - 1, current + step)));
    } else if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      if (current >= 0) entries[current].run();
    }
  };

  let status: string | null = null;
  if (!typed) status = 'Start typing to search procedures, surgeons, videos, notes & evidence.';
  else if (!searched) status = 'Searching…';
  else if (error) status = `Search failed: ${error}`;
  else if (hitCount === 0 && quick.length === 0) status = `No results for "${text}".`;

  return (
    <div className="palette-layer">
      <div className="palette-backdrop" data-testid="palette-backdrop" onClick={close} />
      <div className="palette-panel" role="dialog" aria-modal="true" aria-label="Search Selvane">
        <div className="palette-header">
          <span className="palette-title">
            <Search size={16} aria-hidden="true" />
            <span> Search Selvane</span>
          </span>
          <button type="button" className="palette-close" aria-label="Close search" title="Close (Esc)" onClick={close}>
            ✕
          </button>
        </div>
        <div className="palette-input-row">
          <Search size={16} aria-hidden="true" className="palette-input-icon" />
          <input
            ref={input}
            type="text"
            className="palette-input"
            aria-label="Search or run a command"
            placeholder="Search or run a command…"
            autoComplete="off"
            spellCheck={false}
            value={text}
            onChange={(e) => type(e.target.value)}
            onKeyDown={onInputKey}
          />
        </div>
        <Chips text={text} searched={searched} />
        <div className="palette-body" ref={body}>
          {quick.length > 0 && <QuickActions actions={quick} activeKey={activeKey} />}
          {status && (
            <p className={`palette-status${searched && error ? ' failed' : ''}`} role={searched && error ? 'alert' : 'status'}>
              {status}
            </p>
          )}
          {searched && !error && <Hits activeKey={activeKey} />}
        </div>
      </div>
    </div>
  );
}

export function CommandPalette() {
  const open = useStore((s) => s.globalSearchOpen);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        useStore.getState().toggleGlobalSearchOpen();
      } else if (e.key === 'Escape' && useStore.getState().globalSearchOpen) {
        close();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return open ? <PalettePanel /> : null;
}
