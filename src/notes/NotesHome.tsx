/** The overview of every note section as a card with its pages, with a search. */
import { useMemo, useState, type MouseEvent } from 'react';
import { FileText } from 'lucide-react';
import type { NotePage, NoteSection } from '../db/types';
import { confirmDialog } from '../platform/files';
import { highlightMatch } from './highlightMatch';
import { NoteContextMenu, type NoteMenuItem } from './NoteContextMenu';

export interface NotesHomeProps {
  noteSections: NoteSection[];
  notePages: NotePage[];
  selectNotePage(id: string | null): void;
  deleteNoteSection(id: string): Promise<void> | void;
  deleteNotePage(id: string): Promise<void> | void;
  addNotePage(sectionId: string): Promise<unknown> | void;
  renameNoteSection(id: string, name: string): Promise<void> | void;
}

const ROWS_WITHOUT_SEARCH = 4;
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
const pageTitle = (p: NotePage) => p.title || 'Untitled Page';

export interface SectionMatch {
  section: NoteSection;
  allPages: NotePage[];
  shownPages: NotePage[];
  nameMatches: boolean;
}

/** The sections and pages a search text shows, in store order. */
export function filterNotes(sections: NoteSection[], pages: NotePage[], search: string): SectionMatch[] {
  const q = search.trim().toLowerCase();
  const result: SectionMatch[] = [];
  for (const section of sections) {
    const allPages = pages.filter((p) => p.section_id === section.id);
    const nameMatches = q === '' || section.name.toLowerCase().includes(q);
    const matching = q === '' ? allPages : allPages.filter((p) => (p.title ?? '').toLowerCase().includes(q));
    if (!nameMatches && matching.length === 0) continue;
    result.push({ section, allPages, shownPages: nameMatches ? allPages : matching, nameMatches: nameMatches && q !== '' });
  }
  return result;
}

interface Menu {
  x: number;
  y: number;
  items: NoteMenuItem[];
}

export function NotesHome(props: NotesHomeProps) {
  const { noteSections, notePages, selectNotePage } = props;
  const [search, setSearch] = useState('');
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const q = search.trim().toLowerCase();
  const matches = useMemo(() => filterNotes(noteSections, notePages, search), [noteSections, notePages, search]);
  const shownPageCount = matches.reduce((n, m) => n + m.shownPages.length, 0);

  const commitRename = () => {
    if (!renaming) return;
    const name = renaming.text.trim();
    const section = noteSections.find((s) => s.id === renaming.id);
    setRenaming(null);
    if (name && section && name !== section.name) void props.renameNoteSection(renaming.id, name);
  };

  const openMenu = (e: MouseEvent, items: NoteMenuItem[]) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, items });
  };

  const sectionMenu = (section: NoteSection): NoteMenuItem[] => [
    { label: 'Rename section', action: () => setRenaming({ id: section.id, text: section.name }) },
    {
      label: `Delete section "${section.name}"`,
      danger: true,
      action: () =>
        void (async () => {
          if (await confirmDialog(`Delete section "${section.name}" and all its pages?`, { action: 'Delete' })) await props.deleteNoteSection(section.id);
        })(),
    },
  ];

  const pageMenu = (page: NotePage): NoteMenuItem[] => [
    {
      label: `Delete page "${pageTitle(page)}"`,
      danger: true,
      action: () =>
        void (async () => {
          if (await confirmDialog(`Delete page "${pageTitle(page)}"?`, { action: 'Delete' })) await props.deleteNotePage(page.id);
        })(),
    },
  ];

  return (
    <div className="notes-home">
      <header className="notes-home-header">
        <h1>Notes</h1>
        <p className="muted">Select a page below to start editing. Right-click to delete.</p>
        <input
          type="text"
          className="notes-search"
          placeholder="Search sections and pages…"
          data-view-search=""
          aria-label="Search sections and pages…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {q !== '' && (
          <p className="notes-result-line muted">
            {shownPageCount === 0 && matches.length === 0
              ? 'No results found.'
              : `${plural(shownPageCount, 'page')} in ${plural(matches.length, 'section')}`}
          </p>
        )}
      </header>
      {q !== '' && matches.length === 0 ? (
        <div className="empty-state">
          <p>No results for &quot;{search}&quot;</p>
          <p className="muted">Try a different search term.</p>
        </div>
      ) : (
        <div className="notes-grid">
          {matches.map(({ section, allPages, shownPages, nameMatches }) => {
            const rows = q === '' ? shownPages.slice(0, ROWS_WITHOUT_SEARCH) : shownPages;
            const more = shownPages.length - rows.length;
            const isRenaming = renaming?.id === section.id;
            return (
              <section key={section.id} role="region" className={`notes-card${nameMatches ? ' matched' : ''}`} aria-label={section.name}>
                <div
                  className="notes-card-head"
                  onClick={() => {
                    if (!renaming && allPages.length > 0) selectNotePage(allPages[0].id);
                  }}
                  onContextMenu={(e) => openMenu(e, sectionMenu(section))}
                >
                  {isRenaming ? (
                    <input
                      type="text"
                      className="notes-rename"
                      aria-label="Section name"
                      autoFocus
                      value={renaming.text}
                      onClick={(e) => e.stopPropagation()}
                      onChange={(e) => setRenaming({ id: section.id, text: e.target.value })}
                      onBlur={commitRename}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter') commitRename();
                        else if (e.key === 'Escape') setRenaming(null);
                      }}
                    />
                  ) : (
                    <h2
                      className="notes-card-name"
                      title="Double-click to rename"
                      onDoubleClick={(e) => {
                        e.stopPropagation();
                        setRenaming({ id: section.id, text: section.name });
                      }}
                    >
                      {highlightMatch(section.name, q)}
                    </h2>
                  )}
                  <span className="notes-badge">{plural(allPages.length, 'page')}</span>
                </div>
                {shownPages.length === 0 ? (
                  <p className="notes-no-pages muted">No pages yet</p>
                ) : (
                  <ul className="notes-page-list">
                    {rows.map((page) => (
                      <li key={page.id}>
                        <button
                          type="button"
                          className="notes-page-row"
                          onClick={() => selectNotePage(page.id)}
                          onContextMenu={(e) => openMenu(e, pageMenu(page))}
                        >
                          <FileText size={14} aria-hidden="true" className="notes-page-icon" />
                          <span className="notes-page-title">{highlightMatch(pageTitle(page), q)}</span>
                        </button>
                      </li>
                    ))}
                  </ul>
                )}
                {more > 0 && <p className="notes-more muted">+{more} more…</p>}
                {q === '' && (
                  <button
                    type="button"
                    className="notes-add-page"
                    title="Add a new page to this section"
                    onClick={() => void props.addNotePage(section.id)}
                  >
                    + Add Page
                  </button>
                )}
              </section>
            );
          })}
        </div>
      )}
      {menu && <NoteContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
    </div>
  );
}
