/**
 * A rich-text field shown as formatted text with an "Edit" button, edited in
 * place (right-click opens the format menu) and saved as HTML through
 * `onSave` on every exit by "Save changes" or by leaving the area. The stored
 * value is whatever HTML the area produced: it is cleaned when shown.
 */
import { useLayoutEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { sanitizeHtml } from '../../lib/html';
import { openRichTextLink } from '../../lib/links';
import { LockIcon, PencilIcon } from '../icons';
import { useFieldEditLock } from './editLock';
import { applyFontSize, FONT_COLORS, FONT_SIZES, HIGHLIGHT_COLOR, insertPlainText, replaceTabSpans, runFormatCommand } from '../../ui/richtext/formatting';
import './sections.css';

export const EDITOR_PLACEHOLDER = 'No content yet. Click Edit to add.';

export interface SectionEditorProps {
  value: string | null | undefined;
  onSave: (html: string) => void;
  placeholder?: string;
  lockEntity?: string;
  lockEntityId?: unknown;
  lockField?: string | null;
}

/** True when the value holds no text once its tags are removed. */
export function isBlankHtml(value: string | null | undefined): boolean {
  return (value ?? '').replace(/<[^>]*>/g, '').replace(/&nbsp;/gi, ' ').trim() === '';
}

const keepFocus = (e: MouseEvent) => e.preventDefault();

function MenuItem({ label, onRun, extra }: { label: string; onRun: () => void; extra?: string }) {
  return (
    <button type="button" role="menuitem" className={`menu-item format-menu-item${extra ? ` ${extra}` : ''}`} onMouseDown={keepFocus} onClick={onRun}>
      {label}
    </button>
  );
}

interface MenuPlace {
  x: number;
  y: number;
}

export function SectionEditor({
  value,
  onSave,
  placeholder = EDITOR_PLACEHOLDER,
  lockEntity = 'procedure',
  lockEntityId = null,
  lockField = null,
}: SectionEditorProps) {
  const { lockedBy, claim, release } = useFieldEditLock({ entity: lockEntity, entityId: lockEntityId, field: lockField });
  const [editing, setEditing] = useState(false);
  const editingRef = useRef(false);
  const areaRef = useRef<HTMLDivElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const [submenu, setSubmenu] = useState<'size' | 'color' | null>(null);
  const savedRange = useRef<Range | null>(null);

  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!editing || !area) return;
    area.innerHTML = sanitizeHtml(value ?? '');
    replaceTabSpans(area);
    area.focus();
    const sel = window.getSelection();
    if (sel) {
      const range = document.createRange();
      range.selectNodeContents(area);
      range.collapse(false);
      sel.removeAllRanges();
      sel.addRange(range);
    }
    // The area is filled once per editing state; later value changes must not reset what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);

  function startEditing() {
    if (lockedBy) return;
    claim();
    editingRef.current = true;
    setEditing(true);
  }

  function finish(save: boolean) {
    if (!editingRef.current) return;
    editingRef.current = false;
    const area = areaRef.current;
    // Without an area there is nothing to read: saving an empty text would erase the field.
    if (save && area) onSave(area.innerHTML);
    setEditing(false);
    setMenu(null);
    setSubmenu(null);
    release();
  }

  function onBlur(e: React.FocusEvent<HTMLDivElement>) {
    const next = e.relatedTarget as Node | null;
    if (next && menuRef.current?.contains(next)) return;
    if (menu) return;
    finish(true);
  }

  function onKeyDown(e: KeyboardEvent<HTMLDivElement>) {
    if (e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      if (areaRef.current) insertPlainText(areaRef.current, '\t');
    }
  }

  function onPaste(e: ClipboardEvent<HTMLDivElement>) {
    e.preventDefault();
    const text = e.clipboardData?.getData('text/plain') ?? '';
    if (text && areaRef.current) insertPlainText(areaRef.current, text);
  }

  function onContextMenu(e: MouseEvent<HTMLDivElement>) {
    e.preventDefault();
    const sel = window.getSelection();
    const area = areaRef.current;
    savedRange.current = sel && sel.rangeCount > 0 && area?.contains(sel.getRangeAt(0).commonAncestorContainer) ? sel.getRangeAt(0).cloneRange() : null;
    setSubmenu(null);
    setMenu({ x: e.clientX, y: e.clientY });
  }

  function closeMenu() {
    setMenu(null);
    setSubmenu(null);
  }

  /** Focus the area, put the saved selection back, run the change, close the menu. */
  function apply(change: (area: HTMLElement) => void) {
    const area = areaRef.current;
    if (!area) return closeMenu();
    area.focus();
    const sel = window.getSelection();
    if (sel && savedRange.current) {
      sel.removeAllRanges();
      sel.addRange(savedRange.current);
    }
    change(area);
    closeMenu();
  }

  if (!editing) {
    return (
      <div className="section-editor">
        <div className="section-editor-bar">
          {lockedBy ? (
            <span className="lock-chip" title={`${lockedBy.name} is editing this right now — it unlocks when they finish.`}>
              <LockIcon size={12} />
              {` ${lockedBy.name} is editing`}
            </span>
          ) : (
            <button type="button" className="section-edit-button" onClick={startEditing}>
              <PencilIcon size={12} /> Edit
            </button>
          )}
        </div>
        {isBlankHtml(value) ? (
          <p className="section-editor-placeholder">{placeholder}</p>
        ) : (
          <div className="section-editor-content rich-content" onClick={openRichTextLink} dangerouslySetInnerHTML={{ __html: sanitizeHtml(value ?? '') }} />
        )}
      </div>
    );
  }


  return (
    <div className="section-editor editing">
      <div className="section-editor-bar">
        <button type="button" className="section-cancel-button" onMouseDown={keepFocus} onClick={() => finish(false)}>
          Cancel
        </button>
      </div>
      <div
        ref={areaRef}
        className="section-editor-area rich-content"
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={typeof placeholder === 'string' ? placeholder : undefined}
        spellCheck
        onBlur={onBlur}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onContextMenu={onContextMenu}
      />
      <div className="section-editor-actions">
        <button type="button" className="section-save-button" onMouseDown={keepFocus} onClick={() => finish(true)}>
          Save changes
        </button>
      </div>
      {menu
        ? createPortal(
            <>
              <div className="format-menu-layer" onMouseDown={(e) => (e.preventDefault(), closeMenu())} />
              <div
                ref={menuRef}
                className="format-menu menu-panel"
                role="menu"
                aria-label="Format"
                style={{ left: Math.max(4, Math.min(menu.x, window.innerWidth - 360)), top: Math.max(4, Math.min(menu.y, window.innerHeight - 280)) }}
                onMouseDown={keepFocus}
                onContextMenu={(e) => e.preventDefault()}
              >
                <MenuItem label=" Bold" onRun={() => apply(() => runFormatCommand('bold'))} extra="bold" />
                <MenuItem label=" Italic" onRun={() => apply(() => runFormatCommand('italic'))} extra="italic" />
                <MenuItem label=" Underline" onRun={() => apply(() => runFormatCommand('underline'))} extra="underline" />
                <MenuItem label="Highlight" onRun={() => apply(() => runFormatCommand('hiliteColor', HIGHLIGHT_COLOR))} />
                <MenuItem label="✕ Remove highlight" onRun={() => apply(() => runFormatCommand('hiliteColor', 'transparent'))} />
                <div className="menu-separator" role="separator" />
                <MenuItem label="Font Size ›" onRun={() => setSubmenu((s) => (s === 'size' ? null : 'size'))} />
                <MenuItem label="Font Color ›" onRun={() => setSubmenu((s) => (s === 'color' ? null : 'color'))} />
                {submenu === 'size' ? (
                  <div className="format-submenu menu-panel" role="menu" aria-label="Font Size">
                    {FONT_SIZES.map((size) => (
                      <button key={size} type="button" role="menuitem" className="menu-item format-menu-item" style={{ fontSize: size }} onMouseDown={keepFocus} onClick={() => apply((area) => applyFontSize(area, size))}>
                        {size}
                      </button>
                    ))}
                  </div>
                ) : null}
                {submenu === 'color' ? (
                  <div className="format-submenu menu-panel" role="menu" aria-label="Font Color">
                    {FONT_COLORS.map((c) => (
                      <button key={c.value} type="button" role="menuitem" className="menu-item format-menu-item" onMouseDown={keepFocus} onClick={() => apply(() => runFormatCommand('foreColor', c.value))}>
                        <span className="format-swatch" style={{ background: c.value }} aria-hidden="true" />
                        {c.label}
                      </button>
                    ))}
                  </div>
                ) : null}
              </div>
            </>,
            document.body,
          )
        : null}
    </div>
  );
}
