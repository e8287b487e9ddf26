/**
 * The sidebar panel of the notes view: the note sections with their pages,
 * searchable by section name and page title, with inline section rename.
 */
import { FileText, Pencil, Plus, Search, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { NotePage, NoteSection } from '../../db/types';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { onKeys, useFocusOnMount } from './CatalogueFooter';
import { listNoteSections, pageTitle } from './notesPanelModel';
import { useSidebarLists } from './sidebarLists';
import { publishMenuItems } from './publishMenu';
import { useSidebarOverlays } from './sidebarOverlays';
import './lists.css';

const report = (what: string) => (e: unknown) => {
  console.error(`${what}:`, e);
  window.alert(e instanceof Error ? e.message : String(e));
};

function InlineRename({ section, onDone }: { section: NoteSection; onDone: () => void }) {
  const [text, setText] = useState(section.name);
  const ref = useRef<HTMLInputElement>(null);
  const finished = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const commit = () => {
    if (finished.current) return;
    finished.current = true;
    // A blank keeps the name the section had.
    const name = text.trim() || section.name;
    useStore.getState().renameNoteSection(section.id, name).catch(report('Renaming the section failed'));
    onDone();
  };
  const keys = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finished.current = true;
      onDone();
    }
  };
  return (
    <input
      ref={ref}
      type="text"
      aria-label="Section name"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={keys}
      onBlur={commit}
      onClick={(e) => e.stopPropagation()}
    />
  );
}

function NewNoteSectionForm({ onDone }: { onDone: () => void }) {
  const [text, setText] = useState('');
  const ref = useFocusOnMount<HTMLInputElement>();
  const add = () => {
    const name = text.trim();
    if (!name) return;
    useStore.getState().addNoteSection(name).catch(report('Adding the section failed'));
    setText('');
    onDone();
  };
  return (
    <div className="catalogue-form">
      <input ref={ref} type="text" aria-label="Section name" placeholder="Section name..." value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKeys(add, onDone)} />
      <div className="catalogue-form-buttons">
        <button type="button" className="btn btn-sm btn-amber" onClick={add}>
          Add
        </button>
        <button type="button" className="btn btn-sm" onClick={onDone}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function NotesPanel() {
  const sections = useStore((s) => s.noteSections);
  const pages = useStore((s) => s.notePages);
  const selectedSection = useStore((s) => s.selectedNoteSectionId);
  const selectedPage = useStore((s) => s.selectedNotePageId);
  const { search, setSearch } = useSidebarLists();
  const overlays = useSidebarOverlays();
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const [renaming, setRenaming] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const text = search.notes;
  const searching = text.trim() !== '';
  const listed = useMemo(() => listNoteSections(sections, pages, text), [sections, pages, text]);

  const clickSection = (id: string) => {
    const s = useStore.getState();
    s.selectNoteSection(id);
    setOpen((x) => ({ ...x, [id]: !x[id] }));
    s.selectNotePage(null);
  };
  const clickPage = (p: NotePage) => {
    const s = useStore.getState();
    s.selectNoteSection(p.section_id);
    s.selectNotePage(p.id);
  };
  const addPage = (sectionId: string) => {
    const s = useStore.getState();
    s.selectNoteSection(sectionId);
    s.addNotePage(sectionId).catch(report('Adding the page failed'));
  };
  const sectionMenu = (e: MouseEvent, section: NoteSection) =>
    overlays.openContextMenu(e, [
      { type: 'header', label: section.name },
      { label: 'Rename', icon: Pencil, action: () => setRenaming(section.id) },
      { type: 'separator' },
      ...publishMenuItems(overlays, 'noteSection', section.id, section.name),
      {
        label: 'Delete Section',
        icon: Trash2,
        danger: true,
        action: () =>
          void confirmDialog(`Delete section "${section.name}" and all its pages?`, { action: 'Delete' }).then((yes) => {
            if (yes) useStore.getState().deleteNoteSection(section.id).catch(report('Deleting the section failed'));
          }),
      },
    ]);
  const pageMenu = (e: MouseEvent, page: NotePage) =>
    overlays.openContextMenu(e, [
      { type: 'header', label: pageTitle(page) },
      { type: 'separator' },
      {
        label: 'Delete Page',
        icon: Trash2,
        danger: true,
        action: () =>
          void confirmDialog(`Delete page "${pageTitle(page)}"?`, { action: 'Delete' }).then((yes) => {
            if (yes) useStore.getState().deleteNotePage(page.id).catch(report('Deleting the page failed'));
          }),
      },
    ]);

  return (
    <div className="notes-panel">
      <div className="notes-label">Sections</div>
      <label className="tree-search">
        <Search size={13} aria-hidden="true" />
        <input type="text" data-view-search="" placeholder="Search notes..." aria-label="Search notes" value={text} onChange={(e) => setSearch('notes', e.target.value)} />
      </label>
      <div role="tree" aria-label="Note sections" className="tree-body">
        {listed.map(({ section, pages: shown, total }) => {
          const expanded = searching || Boolean(open[section.id]);
          const tinted = section.id === selectedSection && !selectedPage;
          return (
            <div key={section.id} className="tree-section" data-note-section={section.id}>
              <div
                role="button"
                tabIndex={0}
                aria-expanded={expanded}
                className={`note-section-row${tinted ? ' selected' : ''}`}
                onClick={() => clickSection(section.id)}
                onContextMenu={(e) => sectionMenu(e, section)}
              >
                <span className={`tree-arrow${expanded ? ' open' : ''}`} aria-hidden="true">
                  ▶
                </span>
                {renaming === section.id ? (
                  <InlineRename section={section} onDone={() => setRenaming(null)} />
                ) : (
                  <span className="tree-header-name">{section.name}</span>
                )}
                <span className="tree-count">{total}</span>
              </div>
              {expanded && (
                <div role="group">
                  {shown.map((p) => (
                    <div
                      key={p.id}
                      role="treeitem"
                      aria-selected={p.id === selectedPage}
                      tabIndex={0}
                      className={`note-page-row${p.id === selectedPage ? ' selected' : ''}`}
                      onClick={() => clickPage(p)}
                      onContextMenu={(e) => pageMenu(e, p)}
                    >
                      <FileText size={13} className="note-page-icon" aria-hidden="true" />
                      <span className="note-page-title">{pageTitle(p)}</span>
                    </div>
                  ))}
                  {!searching && (
                    <div role="button" tabIndex={0} className="note-add-page" onClick={() => addPage(section.id)}>
                      <Plus size={12} aria-hidden="true" />
                      <span>Add page</span>
                    </div>
                  )}
                </div>
              )}
            </div>
          );
        })}
      </div>
      <div className="catalogue-footer">
        {adding ? (
          <NewNoteSectionForm onDone={() => setAdding(false)} />
        ) : (
          <button type="button" className="catalogue-add section-amber" onClick={() => setAdding(true)}>
            + New Section
          </button>
        )}
      </div>
    </div>
  );
}
