/** The parts of a procedure card the user can tick for the Word export, in the dialog's order. */
export const WORD_EXPORT_SECTIONS = [
  { key: 'overview', label: 'Overview / Indications / Contraindications' },
  { key: 'positioning', label: 'Positioning & Draping' },
  { key: 'steps', label: 'Procedural Steps' },
  { key: 'xrays', label: 'X-Rays / Images' },
  { key: 'case_cart', label: 'Case Cart / Instruments' },
  { key: 'implants', label: 'Implants' },
  { key: 'pearls', label: 'Pearls & Pitfalls' },
  { key: 'post_op', label: 'Post-Op Protocol' },
] as const;

export type WordExportSectionKey = (typeof WORD_EXPORT_SECTIONS)[number]['key'];

export const ALL_WORD_EXPORT_SECTIONS: readonly WordExportSectionKey[] = WORD_EXPORT_SECTIONS.map((s) => s.key);
