/**
 * A small editable HTML field for preferences and notes that may carry simple
 * formatting. The element is uncontrolled while the user types: the value is
 * written into it only when it differs from what the element already holds,
 * so the caret stays where the user left it.
 */
import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { sanitizeHtml } from '../../lib/html';
import { execute } from './formatting';
import { FormatTextPopover } from './FormatTextPopover';
import type { FormatKind } from './formatOptions';

export interface RichTextAreaProps {
  value?: string;
  onChange?: (html: string) => void;
  onBlur?: (html: string) => void;
  placeholder?: string;
  style?: CSSProperties;
  rows?: number;
  spellCheck?: boolean;
  className?: string;
}

const STYLE_ID = 'selvane-rich-text-styles';
const STYLE_RULES = `
[data-rta]:empty::before { content: attr(data-placeholder); color: #9ca3af; pointer-events: none; }
[data-rta] p, [data-rta] div { margin: 0; }
`;

/** Adds the placeholder and block-margin rules of rich text areas to the page, once. */
export function ensureRichTextStyles(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const el = doc.createElement('style');
  el.id = STYLE_ID;
  el.textContent = STYLE_RULES;
  doc.head.appendChild(el);
}

/**
 * Applies one popover choice to `range` inside `area` and answers whether a
 * selection was there to apply it to. Font and size wrap the selected content
 * in a span of their own: the browser's commands only know the legacy font
 * steps and would leave `<font>` elements behind.
 */
export function applyRichTextFormat(
  area: HTMLElement,
  range: Range | null,
  kind: FormatKind,
  value: string | null,
): boolean {
  area.focus();
  const sel = window.getSelection();
  if (!range || !sel) return false;
  sel.removeAllRanges();
  sel.addRange(range);
  execute('styleWithCSS', 'true');
  if (kind === 'color') {
    if (value) execute('foreColor', value);
  } else if (kind === 'highlight') {
    if (value) execute('hiliteColor', value);
    else {
      execute('hiliteColor', 'transparent');
      execute('backColor', 'transparent');
    }
  } else if (!range.collapsed && value) {
    const holder = document.createElement('div');
    holder.appendChild(range.cloneContents());
    const inner = holder.innerHTML || range.toString();
    range.deleteContents();
    const span = document.createElement('span');
    span.style.setProperty(kind === 'fontSize' ? 'font-size' : 'font-family', value);
    span.innerHTML = inner;
    range.insertNode(span);
    const after = document.createRange();
    after.setStartAfter(span);
    after.collapse(true);
    sel.removeAllRanges();
    sel.addRange(after);
  }
  return true;
}

export function RichTextArea({
  value = '',
  onChange,
  onBlur,
  placeholder = '',
  style,
  rows = 4,
  spellCheck = true,
  className,
}: RichTextAreaProps) {
  const ref = useRef<HTMLDivElement>(null);
  const savedRange = useRef<Range | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);

  useLayoutEffect(() => ensureRichTextStyles(), []);

  useLayoutEffect(() => {
    const el = ref.current;
    if (el && el.innerHTML !== value) el.innerHTML = sanitizeHtml(value);
  }, [value]);

  const onContextMenu = (e: MouseEvent<HTMLDivElement>) => {
    e.preventDefault();
    const sel = window.getSelection();
    const range = sel && sel.rangeCount > 0 ? sel.getRangeAt(0) : null;
    savedRange.current = range && e.currentTarget.contains(range.commonAncestorContainer) ? range.cloneRange() : null;
    setMenu({ x: e.clientX, y: e.clientY });
  };

  const apply = (kind: FormatKind, choice: string | null) => {
    const el = ref.current;
    if (!el) return;
    if (applyRichTextFormat(el, savedRange.current, kind, choice)) onChange?.(el.innerHTML);
    setMenu(null);
  };

  return (
    <>
      <div
        ref={ref}
        role="textbox"
        aria-multiline="true"
        aria-placeholder={placeholder || undefined}
        contentEditable
        suppressContentEditableWarning
        spellCheck={spellCheck}
        data-rta=""
        data-placeholder={placeholder}
        className={className}
        onInput={(e) => onChange?.(e.currentTarget.innerHTML)}
        onBlur={(e) => onBlur?.(e.currentTarget.innerHTML)}
        onContextMenu={onContextMenu}
        style={{
          minHeight: rows * 22,
          fontSize: 13,
          lineHeight: 1.65,
          padding: '8px 10px',
          border: '1px solid #d1d5db',
          borderRadius: 6,
          background: '#ffffff',
          whiteSpace: 'pre-wrap',
          overflowWrap: 'break-word',
          wordBreak: 'break-word',
          resize: 'vertical',
          overflow: 'auto',
          outline: 'none',
          boxSizing: 'border-box',
          ...style,
        }}
      />
      {menu && <FormatTextPopover x={menu.x} y={menu.y} onApply={apply} onClose={() => setMenu(null)} />}
    </>
  );
}
