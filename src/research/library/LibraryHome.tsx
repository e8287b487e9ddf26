/**
 * The first view of a library page (Evidence or Videos): the totals, the
 * procedures grouped by subspecialty with their counts, and the custom
 * sections, which can be added, renamed and deleted here. It holds no data
 * of its own; the page passes everything in and reads again on `onRefresh`.
 *
 * One component serves both libraries; `EvidenceLibraryHome` and
 * `VideosLibraryHome` fix the texts, totals, colours and rules where the two
 * differ.
 */
import { BookOpen, Pencil, Trash2, Video, type LucideIcon } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import type { CustomSection, EvidenceLibraryRow, MediaItem, Procedure, Subspecialty, VideoLibraryRow } from '../../db';
import { confirmDialog } from '../../platform/files';
import { ContextMenu } from '../../ui/ContextMenu';
import { useStore } from '../../store';
import { levelBadgeColors } from '../records';
import { reportWriteFailure } from '../evidence/failures';
import { countText, deriveLibraryHome, type CountedList, type HomeCard, type HomeGroup, type LibraryHomeFigures, type LibraryHomeRow } from './derive';
import { WindowedRows } from '../../ui/WindowedRows';
import { libraryHomeStyles as S } from './styles';
import '../evidence/evidence.css';

/** How long a click on a section's name waits for a second click before it opens the section. */
export const NAME_CLICK_DELAY_MS = 250;

export interface LibraryHomeConfig {
  sectionType: 'evidence' | 'video';
  counted: CountedList;
  /** The word of a procedure's item count ("ref", "link"). */
  itemWord: string;
  intro: string;
  searchPlaceholder: string;
  chips: (f: LibraryHomeFigures) => { value: number; label: string; color: string }[];
  badges: boolean;
  emptyIcon: LucideIcon;
  /** The empty state's texts, or null when none is shown. */
  emptyState: (f: LibraryHomeFigures, searching: boolean) => { title: string; hint: string } | null;
  /** The colour of the sections block, the add group and the rename input. */
  sectionColor: string;
  sectionHeaderBorder: string;
  sectionCardBorder: string;
  newSectionBorder: string;
  deleteText: (name: string) => string;
}

export interface LibraryHomeProps {
  subspecialties: readonly Subspecialty[];
  procedures: readonly Pick<Procedure, 'id' | 'name' | 'subspecialty_id'>[];
  libraryData: readonly LibraryHomeRow[];
  media: readonly MediaItem[];
  customSections: readonly CustomSection[];
  customSectionCounts: Readonly<Record<string, number>>;
  onSelectProc: (procId: string) => void;
  onSelectCustomSection: (sectionId: string) => void;
  librarySearch: string;
  setLibrarySearch: (text: string) => void;
  onRefresh?: () => void;
}

const muted: CSSProperties = { color: 'var(--text-muted)' };
const filesColor = (n: number): CSSProperties => (n > 0 ? { color: '#059669', fontWeight: 600 } : { ...muted, fontWeight: 400 });

/** A procedure's card; drawn again only when its figures change. */
const Card = memo(function Card({ card, config, onOpen }: { card: HomeCard; config: LibraryHomeConfig; onOpen: (procId: string) => void }) {
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={card.name}
      style={S.libCard}
      className="lib-card"
      onClick={() => onOpen(card.id)}
      onKeyDown={(e) => e.key === 'Enter' && onOpen(card.id)}
    >
      <div style={{ fontSize: 13, fontWeight: 700, lineHeight: 1.35, marginBottom: 8, color: 'var(--text-primary)', overflowWrap: 'anywhere' }}>{card.name}</div>
      {config.badges && card.badges.length > 0 ? (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginBottom: 8 }}>
          {card.badges.map((level, i) => {
            const c = levelBadgeColors(level);
            return (
              <span key={i} data-badge="" style={{ fontSize: 9, fontWeight: 700, padding: '1px 5px', borderRadius: 3, background: c.bg, color: c.color }}>
                {level}
              </span>
            );
          })}
        </div>
      ) : null}
      <div style={{ display: 'flex', gap: 12, fontSize: 12, marginBottom: 8 }}>
        <span style={card.items > 0 ? { color: 'var(--accent-text)', fontWeight: 600 } : { ...muted, fontWeight: 400 }}>{countText(card.items, config.itemWord)}</span>
        <span style={filesColor(card.files)}>{countText(card.files, 'file')}</span>
      </div>
      <div style={{ fontSize: 11, color: 'var(--accent-text)', fontWeight: 600, marginTop: config.badges ? 10 : 0 }}>Open →</div>
    </div>
  );
});

/** The narrowest a card may be, and the gap between cards (the grid's look). */
const CARD_MIN = 180;
const CARD_GAP = 10;

/** How many card columns the grid fits in the element's width (one before it is laid out). */
function useGridColumns(area: RefObject<HTMLElement | null>): number {
  const [columns, setColumns] = useState(1);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    const measure = () => setColumns(Math.max(1, Math.floor((el.clientWidth + CARD_GAP) / (CARD_MIN + CARD_GAP))));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [area]);
  return columns;
}

/** One drawn row of the home: a group's header, or one line of its open grid of cards. */
type HomeRow = { kind: 'group'; key: string; group: HomeGroup; expanded: boolean } | { kind: 'cards'; key: string; cards: HomeCard[]; last: boolean };

function homeRows(groups: readonly HomeGroup[], open: Readonly<Record<string, true>>, columns: number): HomeRow[] {
  const rows: HomeRow[] = [];
  for (const group of groups) {
    const expanded = open[group.id] === true;
    rows.push({ kind: 'group', key: `g:${group.id}`, group, expanded });
    if (!expanded) continue;
    for (let i = 0; i < group.cards.length; i += columns) {
      rows.push({ kind: 'cards', key: `c:${group.id}:${i}`, cards: group.cards.slice(i, i + columns), last: i + columns >= group.cards.length });
    }
  }
  return rows;
}

const rowKeyOf = (row: HomeRow) => row.key;
/** A closed header with its spacing, or a line of cards with its gap. */
const estimateRow = (row: HomeRow) => (row.kind === 'group' ? 62 : 130);

export function LibraryHome({ config, ...props }: LibraryHomeProps & { config: LibraryHomeConfig }) {
  const { customSections, customSectionCounts, librarySearch, setLibrarySearch, onSelectProc, onSelectCustomSection, onRefresh } = props;
  const addCustomSection = useStore((s) => s.addCustomSection);
  const renameCustomSection = useStore((s) => s.renameCustomSection);
  const deleteCustomSection = useStore((s) => s.deleteCustomSection);

  const [open, setOpen] = useState<Record<string, true>>({});
  const [adding, setAdding] = useState(false);
  const [newName, setNewName] = useState('');
  const [menu, setMenu] = useState<{ x: number; y: number; section: CustomSection } | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const nameClick = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (nameClick.current && clearTimeout(nameClick.current)), []);

  const { subspecialties, procedures, libraryData, media } = props;
  const figures = useMemo(
    () => deriveLibraryHome({ subspecialties, procedures, libraryData, media, customSections }, config.counted, librarySearch),
    [subspecialties, procedures, libraryData, media, customSections, config.counted, librarySearch],
  );
  const gridArea = useRef<HTMLDivElement>(null);
  const columns = useGridColumns(gridArea);
  const rows = useMemo(() => homeRows(figures.groups, open, columns), [figures.groups, open, columns]);
  const empty = config.emptyState(figures, librarySearch !== '');
  const EmptyIcon = config.emptyIcon;
  const refresh = () => onRefresh?.();

  const toggle = (id: string) =>
    setOpen((o) => {
      const next = { ...o };
      if (next[id]) delete next[id];
      else next[id] = true;
      return next;
    });

  const closeAdd = () => {
    setAdding(false);
    setNewName('');
  };
  const submitAdd = async () => {
    const name = newName.trim();
    if (!name) return;
    try {
      await addCustomSection(name, config.sectionType);
    } catch (e) {
      reportWriteFailure(e);
      return;
    }
    closeAdd();
    refresh();
  };

  const startRename = (section: CustomSection) => setRenaming({ id: section.id, text: section.name });
  const submitRename = async () => {
    if (!renaming) return;
    const name = renaming.text.trim();
    if (name) {
      try {
        await renameCustomSection(renaming.id, name);
      } catch (e) {
        // The input stays until Escape or leaving it.
        reportWriteFailure(e);
        return;
      }
      refresh();
    }
    setRenaming(null);
  };
  const onRenameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') void submitRename();
    else if (e.key === 'Escape') setRenaming(null);
  };

  const remove = async (section: CustomSection) => {
    if (!(await confirmDialog(config.deleteText(section.name), { action: 'Delete' }))) return;
    try {
      await deleteCustomSection(section.id);
    } catch (e) {
      reportWriteFailure(e);
      return;
    }
    refresh();
  };

  const openSection = (section: CustomSection, e: MouseEvent) => {
    if (renaming?.id === section.id) return;
    const onName = (e.target as HTMLElement).closest('[data-section-name]');
    if (!onName) {
      onSelectCustomSection(section.id);
      return;
    }
    // A click on the name may be the first of a double-click, which renames instead.
    if (nameClick.current) clearTimeout(nameClick.current);
    nameClick.current = setTimeout(() => {
      nameClick.current = null;
      onSelectCustomSection(section.id);
    }, NAME_CLICK_DELAY_MS);
  };
  const onNameDoubleClick = (section: CustomSection, e: MouseEvent) => {
    e.stopPropagation();
    if (nameClick.current) clearTimeout(nameClick.current);
    nameClick.current = null;
    startRename(section);
  };

  const renderRow = (row: HomeRow) => {
    if (row.kind === 'cards') {
      return (
        <div style={{ ...S.libGrid, paddingBottom: row.last ? 28 : 10 }}>
          {row.cards.map((card) => (
            <Card key={card.id} card={card} config={config} onOpen={onSelectProc} />
          ))}
        </div>
      );
    }
    const { group, expanded } = row;
    return (
      <div style={{ paddingBottom: expanded ? 0 : 18 }}>
        <div
          role="button"
          tabIndex={0}
          aria-expanded={expanded}
          aria-label={`${group.name}, ${countText(group.cards.length, 'procedure')}`}
          onClick={() => toggle(group.id)}
          onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), toggle(group.id))}
          style={{ ...S.libSubHeader, cursor: 'pointer', userSelect: 'none', display: 'flex', alignItems: 'center', gap: 8 }}
        >
          <span style={{ fontSize: 10, ...muted, display: 'inline-block', transform: expanded ? 'rotate(90deg)' : 'none', transition: 'transform 0.18s' }}>▶</span>
          <span style={{ flex: 1 }}>{group.name}</span>
          <span style={{ fontSize: 11, ...muted, fontWeight: 400, textTransform: 'none', letterSpacing: 0 }}>{countText(group.cards.length, 'procedure')}</span>
        </div>
      </div>
    );
  };

  const shownSections = customSections.filter((s) => figures.sections.some((f) => f.id === s.id));

  return (
    <div style={{ height: '100%', overflowY: 'auto', padding: 28, boxSizing: 'border-box' }} data-library-home={config.sectionType}>
      <div style={{ marginBottom: 24 }}>
        <div style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'space-between', gap: 12, marginBottom: 16 }}>
          <div style={{ minWidth: 0 }}>
            {adding ? (
              <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
                <input
                  type="text"
                  autoFocus
                  aria-label="Section name"
                  placeholder="Section name..."
                  value={newName}
                  onChange={(e) => setNewName(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') void submitAdd();
                    else if (e.key === 'Escape') closeAdd();
                  }}
                  style={{ fontSize: 13, padding: '4px 9px', border: `1.5px solid ${config.sectionColor}`, borderRadius: 6, minWidth: 140 }}
                />
                <button
                  type="button"
                  onClick={() => void submitAdd()}
                  style={{ background: config.sectionColor, color: '#fff', border: 'none', borderRadius: 6, padding: '5px 12px', fontSize: 12, fontWeight: 600, cursor: 'pointer' }}
                >
                  Add
                </button>
                <button
                  type="button"
                  aria-label="✕"
                  onClick={closeAdd}
                  style={{ background: 'none', border: '1px solid var(--border)', borderRadius: 6, padding: '4px 9px', fontSize: 12, color: 'var(--text-secondary)', cursor: 'pointer' }}
                >
                  ✕
                </button>
              </div>
            ) : (
              <button
                type="button"
                onClick={() => setAdding(true)}
                style={{
                  background: 'none',
                  border: `1.5px solid ${config.newSectionBorder}`,
                  color: 'var(--accent-text)',
                  fontSize: 12,
                  fontWeight: 600,
                  whiteSpace: 'nowrap',
                  borderRadius: 6,
                  padding: '5px 12px',
                  cursor: 'pointer',
                }}
              >
                + New Section
              </button>
            )}
            <div style={{ fontSize: 13, ...muted, marginTop: 4 }}>{config.intro}</div>
          </div>
          <div style={{ display: 'flex', gap: 12 }}>
            {config.chips(figures).map((chip) => (
              <div key={chip.label} style={S.statChip} data-stat={chip.label}>
                <span style={{ fontSize: 18, fontWeight: 700, color: chip.color }}>{chip.value}</span>
                <span style={{ fontSize: 11, ...muted }}>{chip.label}</span>
              </div>
            ))}
          </div>
        </div>
        <input
          type="text"
          aria-label={config.searchPlaceholder}
          placeholder={config.searchPlaceholder}
          data-view-search=""
          value={librarySearch}
          onChange={(e) => setLibrarySearch(e.target.value)}
          style={S.libSearch}
        />
      </div>

      {empty ? (
        <div style={{ textAlign: 'center', padding: '60px 20px' }} data-empty-state="">
          <EmptyIcon size={40} style={{ ...muted, marginBottom: 12 }} aria-hidden />
          <div style={{ fontSize: 15, fontWeight: 600, marginBottom: 6, color: 'var(--text-primary)' }}>{empty.title}</div>
          <div style={{ fontSize: 13, ...muted }}>{empty.hint}</div>
        </div>
      ) : null}

      <div ref={gridArea}>
        <WindowedRows rows={rows} rowKey={rowKeyOf} estimate={estimateRow} render={renderRow} />
      </div>

      {shownSections.length > 0 ? (
        <div style={{ marginTop: figures.groups.length > 0 ? 28 : 0 }}>
          <div style={{ ...S.libSubHeader, color: config.sectionColor, borderBottom: `1px solid ${config.sectionHeaderBorder}` }}>Custom Sections</div>
          <div style={S.libGrid}>
            {shownSections.map((section) => {
              const files = customSectionCounts[section.id] ?? 0;
              const editing = renaming?.id === section.id;
              return (
                <div
                  key={section.id}
                  role="button"
                  tabIndex={0}
                  aria-label={section.name}
                  data-section-card={section.id}
                  style={{ ...S.libCard, borderColor: config.sectionCardBorder }}
                  onClick={(e) => openSection(section, e)}
                  onKeyDown={(e) => e.target === e.currentTarget && e.key === 'Enter' && onSelectCustomSection(section.id)}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    setMenu({ x: e.clientX, y: e.clientY, section });
                  }}
                >
                  {editing ? (
                    <input
                      type="text"
                      autoFocus
                      aria-label="Section name"
                      placeholder="Section name..."
                      value={renaming.text}
                      onChange={(e) => setRenaming({ id: section.id, text: e.target.value })}
                      onKeyDown={onRenameKey}
                      onBlur={() => setRenaming((r) => (r?.id === section.id ? null : r))}
                      onClick={(e) => e.stopPropagation()}
                      style={{
                        width: '100%',
                        boxSizing: 'border-box',
                        fontSize: 13,
                        fontWeight: 700,
                        padding: '3px 6px',
                        border: `1.5px solid ${config.sectionColor}`,
                        borderRadius: 5,
                        marginBottom: 8,
                      }}
                    />
                  ) : (
                    <div
                      data-section-name=""
                      title="Double-click to rename"
                      onDoubleClick={(e) => onNameDoubleClick(section, e)}
                      style={{ fontSize: 13, fontWeight: 700, marginBottom: 8, color: 'var(--text-primary)', overflowWrap: 'anywhere' }}
                    >
                      {section.name}
                    </div>
                  )}
                  <div style={{ fontSize: 12, marginBottom: 8, ...filesColor(files) }}>{countText(files, 'file')}</div>
                  <div style={{ fontSize: 11, color: config.sectionColor, fontWeight: 600 }}>Open →</div>
                </div>
              );
            })}
          </div>
        </div>
      ) : null}

      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          items={[
            { type: 'header', label: menu.section.name },
            { label: 'Rename', icon: Pencil, action: () => startRename(menu.section) },
            { type: 'separator' },
            { label: 'Delete Section', icon: Trash2, danger: true, action: () => void remove(menu.section) },
          ]}
        />
      ) : null}
    </div>
  );
}

export const EVIDENCE_HOME: LibraryHomeConfig = {
  sectionType: 'evidence',
  counted: 'evidence',
  itemWord: 'ref',
  intro: 'All research organized by procedure — select a procedure from the sidebar or below',
  searchPlaceholder: 'Search procedures in library...',
  chips: (f) => [
    { value: f.totalItems, label: 'References', color: 'var(--accent-text)' },
    { value: f.totalFiles, label: 'Uploaded Files', color: '#059669' },
    { value: f.totalProcedures, label: 'Procedures', color: '#d97706' },
  ],
  badges: true,
  emptyIcon: BookOpen,
  // Shown whenever no procedure is left, also above matching sections.
  emptyState: (f, searching) =>
    f.groups.length > 0
      ? null
      : searching
        ? { title: 'No matching procedures', hint: 'Try a different search term.' }
        : { title: 'No evidence added yet', hint: 'Select a procedure from the sidebar to add references and upload papers.' },
  sectionColor: 'var(--accent-text)',
  sectionHeaderBorder: 'var(--accent)',
  sectionCardBorder: 'var(--accent)',
  newSectionBorder: 'var(--accent)',
  deleteText: (name) => `Delete section "${name}" and all its evidence?`,
};

const GREEN = '#4ade80';

export const VIDEOS_HOME: LibraryHomeConfig = {
  sectionType: 'video',
  counted: 'video_links',
  itemWord: 'link',
  intro: 'All videos organized by procedure — select from the sidebar or below',
  searchPlaceholder: 'Search procedures or sections...',
  chips: (f) => [
    { value: f.totalItems, label: 'Video Links', color: 'var(--accent-text)' },
    { value: f.totalFiles, label: 'Uploaded Files', color: '#059669' },
  ],
  badges: false,
  emptyIcon: Video,
  // Shown only when neither a procedure nor a section is left.
  emptyState: (f, searching) =>
    f.groups.length > 0 || f.sections.length > 0
      ? null
      : {
          title: searching ? 'No matching results' : 'No videos added yet',
          hint: 'Select a procedure from the sidebar to add videos, or create a custom section.',
        },
  sectionColor: GREEN,
  sectionHeaderBorder: 'rgba(74,222,128,0.3)',
  sectionCardBorder: 'rgba(74,222,128,0.35)',
  newSectionBorder: 'var(--accent-border)',
  deleteText: (name) => `Delete section "${name}" and all its videos?`,
};

type CommonProps = Omit<LibraryHomeProps, 'libraryData' | 'media'>;

export function EvidenceLibraryHome({ libraryData, allEvidenceMedia, ...rest }: CommonProps & { libraryData: readonly EvidenceLibraryRow[]; allEvidenceMedia: readonly MediaItem[] }) {
  return <LibraryHome config={EVIDENCE_HOME} libraryData={libraryData} media={allEvidenceMedia} {...rest} />;
}

export function VideosLibraryHome({ libraryData, allVideoMedia, ...rest }: CommonProps & { libraryData: readonly VideoLibraryRow[]; allVideoMedia: readonly MediaItem[] }) {
  return <LibraryHome config={VIDEOS_HOME} libraryData={libraryData} media={allVideoMedia} {...rest} />;
}
