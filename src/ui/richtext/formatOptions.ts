/** The choices of the "Format Text" popover. */

export type FormatKind = 'fontFamily' | 'fontSize' | 'color' | 'highlight';

export const FORMAT_FONTS: readonly { label: string; value: string }[] = [
  { label: 'Default', value: 'inherit' },
  { label: 'Arial', value: 'Arial, sans-serif' },
  { label: 'Georgia', value: 'Georgia, serif' },
  { label: 'Times New Roman', value: '"Times New Roman", serif' },
  { label: 'Courier New', value: '"Courier New", monospace' },
  { label: 'Helvetica', value: 'Helvetica, sans-serif' },
];

/** `labelPx` is the size the button draws its own label at, so the row reads as a scale. */
export const FORMAT_SIZES: readonly { label: string; value: string; labelPx: number }[] = [
  { label: 'XS', value: '10px', labelPx: 9 },
  { label: 'S', value: '12px', labelPx: 10 },
  { label: 'M', value: '14px', labelPx: 11 },
  { label: 'L', value: '17px', labelPx: 12 },
  { label: 'XL', value: '21px', labelPx: 13 },
  { label: 'XXL', value: '26px', labelPx: 14 },
];

export const FORMAT_TEXT_COLORS: readonly string[] = [
  '#000000',
  '#374151',
  '#6b7280',
  '#dc2626',
  '#2563eb',
  '#059669',
  '#7c3aed',
  '#d97706',
  '#be185d',
  '#0891b2',
  '#78350f',
  '#ffffff',
];

export const FORMAT_HIGHLIGHTS: readonly { label: string; value: string | null }[] = [
  { label: 'None', value: null },
  { label: 'Yellow', value: '#fef08a' },
  { label: 'Green', value: '#bbf7d0' },
  { label: 'Blue', value: '#bae6fd' },
  { label: 'Orange', value: '#fed7aa' },
  { label: 'Pink', value: '#fecdd3' },
  { label: 'Purple', value: '#e9d5ff' },
];

export const POPOVER_WIDTH = 270;

/** The height the popover is placed for before it has been measured. */
export const POPOVER_HEIGHT_GUESS = 270;

/**
 * Where a popover of the measured size opens for a pointer at (x, y): beside
 * it, flipped above it near the bottom, and always inside the window with an
 * 8 px margin where the window is large enough.
 */
export function popoverPosition(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
  size: { width: number; height: number } = { width: POPOVER_WIDTH, height: POPOVER_HEIGHT_GUESS },
): { left: number; top: number } {
  const left = Math.max(8, Math.min(x + 4, windowWidth - (size.width + 8)));
  const below = y + 4;
  const above = y - size.height - 4;
  let top = below + size.height + 8 <= windowHeight ? below : above;
  top = Math.max(8, Math.min(top, windowHeight - (size.height + 8)));
  return { left, top };
}
