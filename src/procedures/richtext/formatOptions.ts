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

/** Where the popover opens for a pointer at (x, y): beside it, flipped or pushed back inside the window. */
export function popoverPosition(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const left = Math.min(x + 4, windowWidth - (POPOVER_WIDTH + 8));
  const top = y + 240 > windowHeight ? Math.max(y - 244, 8) : y + 4;
  return { left, top };
}
