/**
 * The literature column at the window's right edge: a question in, an AI
 * evidence summary (Gemini or Claude) and the five most relevant PubMed
 * articles out, each of which can be added to the open procedure's
 * references. What it holds lives in memory for the signed-in session
 * (./drawerState).
 */
import { BookOpen, Bot, Clock, Microscope, Search, Sparkles, Zap } from 'lucide-react';
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { openExternalLink } from '../../lib/links';
import { useStore } from '../../store';
import { serviceHost, serviceUrl } from '../services';
import { addArticleToEvidence } from './addToEvidence';
import { EvidenceSummaryView } from './EvidenceSummaryView';
import { LoadingDots } from './LoadingDots';
import { PubMedArticleCard } from './PubMedArticleCard';
import { pubMedArticleUrl, type PubMedArticle } from './pubmed';
import { QUICK_REFERENCE_QUERIES } from './queries';
import { markAdded, resetSearch, setDrawer, submitQuery, useDrawer, type Service } from './drawerState';
import './literature.css';

export const FOCUS_DELAY_MS = 80;

/** Opens the Open Evidence site with the question (also put on the clipboard, for its search box). */
export function openInOpenEvidence(text: string): void {
  void navigator.clipboard?.writeText(text).catch(() => undefined);
  void openExternalLink(`${serviceUrl('openEvidenceUrl')}/?oe_q=${encodeURIComponent(text)}`);
}

function Section({ icon, title, note, noteClass, children }: { icon: ReactNode; title: string; note?: string; noteClass?: string; children: ReactNode }) {
  return (
    <section className="lit-section" aria-label={note ? `${title} · ${note}` : title}>
      <header className="lit-section-head">
        {icon}
        <span className="lit-section-title">{title}</span>
        {note && <span className={`lit-section-note${noteClass ? ` ${noteClass}` : ''}`}>{note}</span>}
      </header>
      <div className="lit-section-body">{children}</div>
    </section>
  );
}

export function LiteratureSearchDrawer() {
  const { open, input, activeQuery, service, gemini, claude, search, recent, added } = useDrawer();
  const inputRef = useRef<HTMLInputElement>(null);
  // Only opening puts the focus in the field, not a remount of an open drawer.
  const wasOpen = useRef(open);
  useEffect(() => {
    const opened = open && !wasOpen.current;
    wasOpen.current = open;
    if (!opened) return;
    const t = setTimeout(() => inputRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(t);
  }, [open]);

  const setOpen = (next: boolean) => setDrawer({ open: next });
  const setInput = (next: string) => setDrawer({ input: next });
  const setService = (next: Service) => setDrawer({ service: next });

  function toSettings() {
    useStore.getState().setActiveNav('settings');
    setOpen(false);
  }

  async function addArticle(article: PubMedArticle) {
    if (await addArticleToEvidence(article)) markAdded(article.uid);
  }

  const busy = gemini.running || claude.running || search.running;
  const hasContent = !!gemini.text || !!claude.text || search.results !== null;
  const width = !open ? 28 : busy || hasContent ? 400 : 300;
  const showReset = !!gemini.text || !!claude.text || search.results !== null || gemini.running || search.running;
  const idle = !activeQuery && !gemini.running && !search.running;
  const typed = input.trim();
  const settingsLink = (label: string) => (
    <button type="button" className="lit-inline-link" onClick={toSettings}>
      {label}
    </button>
  );

  return (
    <aside className={`lit-drawer${open ? ' open mobile-sheet' : ''}`} style={{ '--lit-width': `${width}px` } as CSSProperties} aria-label="Literature search">
      {open && (
        <div className="lit-content">
          <header className="lit-head">
            <Search size={14} aria-hidden="true" />
            <span className="lit-title">Literature Search</span>
            {showReset && (
              <button type="button" className="lit-reset" title="New search" onClick={resetSearch}>
                ✕
              </button>
            )}
          </header>
          <div className="lit-search-row">
            <input
              ref={inputRef}
              className="lit-input"
              type="text"
              placeholder="Search clinical evidence…"
              value={input}
              disabled={(gemini.running || claude.running) && search.running}
              onChange={(e) => setInput(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') submitQuery(input);
              }}
            />
            <button type="button" className="lit-go" disabled={!typed} onClick={() => submitQuery(input)}>
              Go
            </button>
          </div>
          <div className="lit-service-row">
            <span className="lit-service-label">AI:</span>
            <button type="button" className={`lit-service gemini${service === 'gemini' ? ' chosen' : ''}`} aria-pressed={service === 'gemini'} onClick={() => setService('gemini')}>
              <Sparkles size={11} aria-hidden="true" /> Gemini
            </button>
            <button type="button" className={`lit-service claude${service === 'claude' ? ' chosen' : ''}`} aria-pressed={service === 'claude'} onClick={() => setService('claude')}>
              <Bot size={11} aria-hidden="true" /> Claude
            </button>
          </div>
          <button
            type="button"
            className="lit-open-evidence"
            disabled={!typed}
            title={typed ? `Open Evidence — query copied, paste (Ctrl+V) + Enter to search "${input}"` : 'Type a query first'}
            onClick={() => openInOpenEvidence(typed)}
          >
            <Microscope size={13} aria-hidden="true" /> Open in Open Evidence ↗
          </button>
          <div className="lit-body">
            {activeQuery && <div className="lit-query">"{activeQuery}"</div>}
            {(gemini.running || gemini.text !== null || gemini.error !== null) && (
              <Section icon={<Sparkles size={13} aria-hidden="true" />} title="AI Summary" note="Gemini">
                {gemini.running ? (
                  <LoadingDots label="Generating evidence summary…" />
                ) : gemini.error === 'no_key' ? (
                  <p className="lit-notice">
                    No Gemini key — {settingsLink('add one in Settings')} (free).
                  </p>
                ) : gemini.error === 'quota_exceeded' ? (
                  <p className="lit-notice">
                    API key quota exhausted. Get a free key at{' '}
                    <button type="button" className="lit-inline-link" onClick={() => void openExternalLink(`${serviceUrl('geminiConsoleUrl')}/app/apikey`)}>
                      {serviceHost('geminiConsoleUrl')}
                    </button>{' '}
                    then update it in {settingsLink('Settings')}.
                  </p>
                ) : gemini.error !== null ? (
                  <p className="lit-error">Error: {gemini.error}</p>
                ) : (
                  <EvidenceSummaryView text={gemini.text ?? ''} />
                )}
              </Section>
            )}
            {(claude.running || claude.text !== null || claude.error !== null) && (
              <Section icon={<Bot size={13} aria-hidden="true" />} title="AI Summary" note="Claude" noteClass="claude">
                {claude.running ? (
                  <LoadingDots label="Asking Claude…" />
                ) : claude.error === 'no_key' ? (
                  <p className="lit-notice">No Anthropic key — {settingsLink('add one in Settings')}.</p>
                ) : claude.error !== null ? (
                  <p className="lit-error">Error: {claude.error}</p>
                ) : (
                  <EvidenceSummaryView text={claude.text ?? ''} />
                )}
              </Section>
            )}
            {(search.running || search.results !== null || search.error !== null) && (
              <Section icon={<BookOpen size={13} aria-hidden="true" />} title="PubMed Literature" note="NCBI · Free">
                {search.running ? (
                  <LoadingDots label="Searching PubMed…" />
                ) : search.error !== null ? (
                  <p className="lit-error">Error: {search.error}</p>
                ) : search.results && search.results.length === 0 ? (
                  <p className="lit-empty">No articles found for this query.</p>
                ) : (
                  search.results?.map((a) => (
                    <PubMedArticleCard
                      key={a.uid}
                      article={a}
                      added={added.has(a.uid)}
                      onOpen={(uid) => void openExternalLink(pubMedArticleUrl(uid))}
                      onAddToEvidence={(article) => void addArticle(article)}
                    />
                  ))
                )}
              </Section>
            )}
            {idle && (
              <>
                {recent.length > 0 && (
                  <Section icon={<Clock size={13} aria-hidden="true" />} title="Recent">
                    <div className="lit-chips">
                      {recent.map((q) => (
                        <button key={q} type="button" className="lit-chip" onClick={() => submitQuery(q)}>
                          {q}
                        </button>
                      ))}
                    </div>
                  </Section>
                )}
                <Section icon={<Zap size={13} aria-hidden="true" />} title="Quick Reference">
                  <div className="lit-chips">
                    {QUICK_REFERENCE_QUERIES.map((q) => (
                      <button key={q} type="button" className="lit-chip" onClick={() => submitQuery(q)}>
                        {q}
                      </button>
                    ))}
                  </div>
                </Section>
                <p className="lit-credits">
                  <Sparkles size={10} aria-hidden="true" /> Gemini | <Bot size={10} aria-hidden="true" /> Claude | <BookOpen size={10} aria-hidden="true" /> PubMed |{' '}
                  <Microscope size={10} aria-hidden="true" /> Open Evidence
                </p>
              </>
            )}
          </div>
        </div>
      )}
      <button
        type="button"
        className="lit-tab"
        title={open ? 'Close literature search' : 'Search PubMed and clinical evidence'}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span className="lit-tab-word">Literature</span>
        <span className="lit-tab-arrow" aria-hidden="true">
          {open ? '›' : '‹'}
        </span>
      </button>
    </aside>
  );
}
