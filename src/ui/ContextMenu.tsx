import { createElement, isValidElement, useEffect, useRef, useState, type ComponentType, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

/** An icon as an element, or an icon component drawn at size 13. */
export type ContextMenuIcon = ReactNode | ComponentType<{ size?: number | string }>;

export type ContextMenuItem =
  | { type: 'separator' }
  | { type: 'header'; label: string }
  | { type?: 'action'; label: string; icon?: ContextMenuIcon; danger?: boolean; action?: () => void };

export interface ContextMenuProps {
  x: number;
  y: number;
  items: ContextMenuItem[];
  onClose: () => void;
}

export const MENU_ENTRY_HEIGHT = 32;
const MENU_PADDING = 16;
const MENU_MIN_WIDTH = 200;
const WINDOW_MARGIN = 8;

/**
 * Where the menu's top-left corner goes for a press at (x, y): kept at least
 * 208 px from the window's right edge, and vertically inside the window with
 * an 8 px margin, by an estimate of its height (32 px per entry plus 16).
 */
export function contextMenuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const estimatedHeight = itemCount * MENU_ENTRY_HEIGHT + MENU_PADDING;
  return {
    left: Math.min(x, viewport.width - (MENU_MIN_WIDTH + WINDOW_MARGIN)),
    top: Math.max(WINDOW_MARGIN, Math.min(y, viewport.height - estimatedHeight - WINDOW_MARGIN)),
  };
}

function isIconComponent(icon: ContextMenuIcon): icon is ComponentType<{ size?: number | string }> {
  if (typeof icon === 'function') return true;
  // forwardRef and memo components (as lucide's icons are) are objects.
  return typeof icon === 'object' && icon !== null && !isValidElement(icon) && '$$typeof' in icon;
}

function renderIcon(icon: ContextMenuIcon): ReactNode {
  return isIconComponent(icon) ? createElement(icon, { size: 13 }) : icon;
}

const boxStyle: CSSProperties = {
  position: 'fixed',
  zIndex: 10000,
  minWidth: MENU_MIN_WIDTH,
  padding: `${MENU_PADDING / 2}px 0`,
  boxSizing: 'border-box',
  background: 'var(--bg-white, #fff)',
  border: '1px solid var(--border, #e2e8f0)',
  borderRadius: 8,
  boxShadow: '0 8px 24px rgba(15, 23, 42, 0.18)',
  fontSize: 13,
  color: 'var(--text-primary, #0f172a)',
};

const headerStyle: CSSProperties = {
  padding: '6px 12px 4px',
  fontSize: 10.5,
  fontWeight: 600,
  letterSpacing: '0.06em',
  textTransform: 'uppercase',
  color: 'var(--text-muted, #94a3b8)',
};

const separatorStyle: CSSProperties = { height: 1, margin: '4px 0', background: 'var(--border-light, #f1f5f9)' };

function entryStyle(danger: boolean, highlighted: boolean): CSSProperties {
  return {
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    width: '100%',
    height: MENU_ENTRY_HEIGHT,
    padding: '0 12px',
    border: 'none',
    background: highlighted ? 'var(--bg-hover, #f1f5f9)' : 'transparent',
    color: danger ? '#dc2626' : 'inherit',
    font: 'inherit',
    textAlign: 'left',
    cursor: 'pointer',
    whiteSpace: 'nowrap',
  };
}

/** A right-click menu at the pointer, kept inside the window; closes on a press outside or Escape. */
export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  const [highlighted, setHighlighted] = useState<number | null>(null);
  // The latest onClose, so a parent's new function does not re-register the listeners.
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  const { left, top } = contextMenuPosition(x, y, items.length, { width: window.innerWidth, height: window.innerHeight });

  return createPortal(
    <div ref={box} role="menu" className="context-menu" style={{ ...boxStyle, left, top }} onContextMenu={(e) => e.preventDefault()}>
      {items.map((item, i) => {
        if (item.type === 'separator') return <div key={i} role="separator" style={separatorStyle} />;
        if (item.type === 'header') {
          return (
            <div key={i} role="presentation" style={headerStyle}>
              {item.label}
            </div>
          );
        }
        return (
          <button
            key={i}
            type="button"
            role="menuitem"
            className={item.danger ? 'context-menu-item danger' : 'context-menu-item'}
            style={entryStyle(Boolean(item.danger), highlighted === i)}
            onMouseEnter={() => setHighlighted(i)}
            onMouseLeave={() => setHighlighted((h) => (h === i ? null : h))}
            onClick={() => {
              item.action?.();
              onClose();
            }}
          >
            {item.icon !== undefined && item.icon !== null && (
              <span aria-hidden="true" style={{ display: 'inline-flex', width: 13, flexShrink: 0 }}>
                {renderIcon(item.icon)}
              </span>
            )}
            <span style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{item.label}</span>
          </button>
        );
      })}
    </div>,
    document.body,
  );
}
