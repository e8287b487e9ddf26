import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import {
  FORMAT_FONTS,
  FORMAT_HIGHLIGHTS,
  FORMAT_SIZES,
  FORMAT_TEXT_COLORS,
  POPOVER_HEIGHT_GUESS,
  POPOVER_WIDTH,
  popoverPosition,
  type FormatKind,
} from './formatOptions';

export interface FormatTextPopoverProps {
  x: number;
  y: number;
  onApply: (kind: FormatKind, value: string | null) => void;
  onClose: () => void;
}

const rowLabel: CSSProperties = { fontSize: 11, fontWeight: 600, color: '#6b7280', margin: '8px 0 4px' };
const swatchBase: CSSProperties = { width: 18, height: 18, borderRadius: 4, padding: 0, cursor: 'pointer' };

/** The right-click formatting menu of a rich text area. */
export function FormatTextPopover({ x, y, onApply, onClose }: FormatTextPopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  // Placed for its measured size before the first paint, so it never shows past the window's edge.
  const [size, setSize] = useState({ width: POPOVER_WIDTH, height: POPOVER_HEIGHT_GUESS });
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const measured = { width: box.offsetWidth, height: box.offsetHeight };
    if (measured.height > 0 && (measured.width !== size.width || measured.height !== size.height)) setSize(measured);
  }, [size]);
  const { left, top } = popoverPosition(x, y, window.innerWidth, window.innerHeight, size);

  return (
    <div
      ref={ref}
      role="dialog"
      aria-label="Format Text"
      // A press inside must leave the focus (and the selection) in the text.
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLSelectElement || e.target instanceof HTMLOptionElement)) e.preventDefault();
      }}
      style={{
        position: 'fixed',
        left,
        top,
        width: POPOVER_WIDTH,
        boxSizing: 'border-box',
        zIndex: 1000,
        background: '#ffffff',
        border: '1px solid #e5e7eb',
        borderRadius: 8,
        boxShadow: '0 8px 24px rgba(15, 23, 42, 0.18)',
        padding: '10px 12px 12px',
        fontSize: 12,
        color: '#111827',
      }}
    >
      <div style={{ fontSize: 12, fontWeight: 700 }}>Format Text</div>

      <div style={rowLabel}>Font</div>
      <select
        aria-label="Font"
        value=""
        onChange={(e) => {
          if (e.target.value) onApply('fontFamily', e.target.value);
        }}
        style={{ width: '100%', fontSize: 12, padding: '3px 4px' }}
      >
        <option value="">Select font…</option>
        {FORMAT_FONTS.map((f) => (
          <option key={f.label} value={f.value}>
            {f.label}
          </option>
        ))}
      </select>

      <div style={rowLabel}>Size</div>
      <div style={{ display: 'flex', gap: 4 }}>
        {FORMAT_SIZES.map((s) => (
          <button
            key={s.label}
            type="button"
            title={s.value}
            onClick={() => onApply('fontSize', s.value)}
            style={{
              flex: 1,
              fontSize: s.labelPx,
              padding: '3px 0',
              border: '1px solid #d1d5db',
              borderRadius: 4,
              background: '#f9fafb',
              cursor: 'pointer',
            }}
          >
            {s.label}
          </button>
        ))}
      </div>

      <div style={rowLabel}>Text Color</div>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4 }}>
        {FORMAT_TEXT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={`Text color ${c}`}
            title={c}
            onClick={() => onApply('color', c)}
            style={{ ...swatchBase, background: c, border: `1px solid ${c === '#ffffff' ? '#d1d5db' : c}` }}
          />
        ))}
      </div>

      <div style={rowLabel}>Highlight</div>
      <div style={{ display: 'flex', gap: 4 }}>
        {FORMAT_HIGHLIGHTS.map((h) => (
          <button
            key={h.label}
            type="button"
            aria-label={`Highlight ${h.label}`}
            title={h.label}
            onClick={() => onApply('highlight', h.value)}
            style={{
              ...swatchBase,
              background: h.value ?? '#ffffff',
              border: '1px solid #d1d5db',
              fontSize: 11,
              lineHeight: '16px',
              color: '#6b7280',
            }}
          >
            {h.value ? '' : '∅'}
          </button>
        ))}
      </div>
    </div>
  );
}
