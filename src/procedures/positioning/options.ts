/**
 * The preset lists of the positioning drop-downs, kept per device in browser
 * storage. A stored category replaces its built-in list whole; anything that
 * cannot be read as a list of texts counts as not stored, so broken storage
 * never breaks the tab.
 */

export type PositioningCategory = 'table_type' | 'bumps' | 'extras' | 'fluoroscopy';
export type PositioningOptions = Record<PositioningCategory, string[]>;

export const POSITIONING_OPTIONS_KEY = 'kz_positioning_options';
export const POSITIONING_OPTIONS_EVENT = 'positioning-options-changed';

export const POSITIONING_CATEGORIES: readonly PositioningCategory[] = ['table_type', 'bumps', 'extras', 'fluoroscopy'];

export const POSITIONING_HEADINGS: Readonly<Record<PositioningCategory, string>> = {
  table_type: 'Table Type',
  bumps: 'Bumps',
  extras: 'Positioning Extras',
  fluoroscopy: 'Fluoroscopy',
};

export const DEFAULT_POSITIONING_OPTIONS: Readonly<Record<PositioningCategory, readonly string[]>> = {
  table_type: ['Flat Top', 'Radiolucent Cantilever Table (3003, Orthovasc)', 'Standard Table — Skytron (Post Midsection)', 'Fracture Table — Hana'],
  bumps: ['Hip Bump', 'Bone Foam', 'Triangle Bone Foam', 'Hip Bump w/ Bone Foam', 'Brown Ring Leg Holder'],
  extras: ['Hand Table', 'Leg Holder', 'Articulating Arm Board'],
  fluoroscopy: ['Mini C-Arm', 'Big C-Arm'],
};

export function defaultPositioningOptions(): PositioningOptions {
  return {
    table_type: [...DEFAULT_POSITIONING_OPTIONS.table_type],
    bumps: [...DEFAULT_POSITIONING_OPTIONS.bumps],
    extras: [...DEFAULT_POSITIONING_OPTIONS.extras],
    fluoroscopy: [...DEFAULT_POSITIONING_OPTIONS.fluoroscopy],
  };
}

const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');

export function loadPositioningOptions(storage: Pick<Storage, 'getItem'> | null = globalThis.localStorage ?? null): PositioningOptions {
  const options = defaultPositioningOptions();
  try {
    const raw = storage?.getItem(POSITIONING_OPTIONS_KEY);
    if (!raw) return options;
    const stored: unknown = JSON.parse(raw);
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return options;
    for (const c of POSITIONING_CATEGORIES) {
      const list = (stored as Record<string, unknown>)[c];
      if (isTextList(list)) options[c] = [...list];
    }
  } catch {
    // unreadable storage: the built-in lists
  }
  return options;
}

export function savePositioningOptions(
  options: PositioningOptions,
  storage: Pick<Storage, 'setItem'> | null = globalThis.localStorage ?? null,
): void {
  try {
    storage?.setItem(POSITIONING_OPTIONS_KEY, JSON.stringify(options));
  } catch {
    // a full or refused storage keeps the lists of this session only
  }
}

/** The list with the trimmed text appended; the same list when it is blank or already there. */
export function withAddedOption(list: readonly string[], text: string): readonly string[] {
  const item = text.trim();
  if (!item || list.includes(item)) return list;
  return [...list, item];
}

/** The label of an uploaded position picture: the file name without its last extension, "_" and "-" as blanks. */
export function customPositionLabel(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return (dot > 0 ? fileName.slice(0, dot) : fileName).replace(/[_-]/g, ' ');
}

/** What the lists show of a media row's name: without a leading "<digits>_". */
export function mediaDisplayName(fileName: string | null | undefined): string {
  return (fileName ?? '').replace(/^\d+_/, '');
}
