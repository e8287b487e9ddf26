/** The colours of document marks and pins, in picker order; the first is the default. */
export const ANNOTATION_COLORS = ['#fde047', '#86efac', '#f9a8d4', '#93c5fd'] as const;
export type AnnotationColor = (typeof ANNOTATION_COLORS)[number];
export const DEFAULT_ANNOTATION_COLOR: AnnotationColor = ANNOTATION_COLORS[0];

const MARK_FILLS: Readonly<Record<string, string>> = {
  '#fde047': 'rgba(253,224,71,0.55)',
  '#86efac': 'rgba(134,239,172,0.55)',
  '#f9a8d4': 'rgba(249,168,212,0.55)',
  '#93c5fd': 'rgba(147,197,253,0.55)',
};

/** The fill of a Word highlight: a see-through form of a picker colour, any other colour unchanged. */
export function annotationMarkFill(color: string | null | undefined): string {
  const c = color || DEFAULT_ANNOTATION_COLOR;
  return MARK_FILLS[c.toLowerCase()] ?? c;
}
