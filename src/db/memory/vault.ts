/**
 * `InMemoryVault`: the data set every repository function works on when the
 * page runs outside the desktop shell. One per page; it starts with the
 * sample library and nothing of it persists across reloads.
 */
import type {
  CustomSection,
  DocumentAnnotation,
  ImageAnnotation,
  Implant,
  Instrument,
  MediaItem,
  Pearl,
  PostopPlan,
  Procedure,
  ProcedureStep,
  Subspecialty,
  Surgeon,
  SharedContentInput,
} from '../types';
import { SAMPLE_PROCEDURES, SAMPLE_SUBSPECIALTIES, SAMPLE_SURGEONS } from './sample/catalogue';
import { SAMPLE_OVERRIDES, SAMPLE_SHARED } from './sample/content';
import { SAMPLE_IMPLANTS, SAMPLE_INSTRUMENTS, SAMPLE_STEPS } from './sample/perSurgeon';

/** A shared-content entry: the content fields the caller gave, merged over time. */
export type MemoryShared = SharedContentInput;

/** A preference entry: whatever fields were given, unparsed and without defaults. */
export type MemoryOverride = Record<string, unknown> & { setup?: string; draping?: string; postop?: PostopPlan; pearls?: Pearl[] };

export interface InMemoryVault {
  /** True while the data set is the sample library (false once an account's library replaced it). */
  holdsSample: boolean;
  settings: Map<string, string>;
  media: MediaItem[];
  customSections: CustomSection[];
  documentAnnotations: DocumentAnnotation[];
  imageAnnotations: Map<number, ImageAnnotation>;
  subspecialties: Subspecialty[];
  procedures: Procedure[];
  surgeons: Surgeon[];
  shared: Map<string, MemoryShared>;
  /** Keyed "<procedureId>__<surgeonId>". */
  overrides: Map<string, MemoryOverride>;
  steps: Map<string, ProcedureStep[]>;
  instruments: Map<string, Instrument[]>;
  implants: Map<string, Implant[]>;
}

export function pairKey(procId: string, surgeonId: string): string {
  return `${procId}__${surgeonId}`;
}

/** The procedure and surgeon ids of a pair key (surgeon ids never contain "__" in the sample; split at the first). */
export function splitPairKey(key: string): { procedureId: string; surgeonId: string } {
  const at = key.indexOf('__');
  return { procedureId: key.slice(0, at), surgeonId: key.slice(at + 2) };
}

let lastId = 0;

/**
 * Ids of rows made in this mode: the current time in milliseconds, but never
 * the same twice, so several adds in one millisecond get distinct ids.
 */
export function nextMemoryId(): number {
  const now = Date.now();
  lastId = now > lastId ? now : lastId + 1;
  return lastId;
}

export function createInMemoryVault(): InMemoryVault {
  const subspecialties = SAMPLE_SUBSPECIALTIES.map(([id, name, sort_order]) => ({ id, name, sort_order }));
  const nameOf = new Map(subspecialties.map((s) => [s.id, s.name]));
  const procedures: Procedure[] = [];
  for (const sub of subspecialties) {
    for (const [id, name] of SAMPLE_PROCEDURES[sub.id] ?? []) {
      procedures.push({ id, subspecialty_id: sub.id, name, subspecialty_name: nameOf.get(sub.id) ?? '' });
    }
  }
  const surgeons: Surgeon[] = SAMPLE_SURGEONS.map(([id, name]) => ({
    id,
    name,
    role: 'surgeon',
    subspecialty_ids: [],
    primary_specialty_id: null,
  }));

  const shared = new Map<string, MemoryShared>(Object.entries(SAMPLE_SHARED).map(([k, v]) => [k, { ...v }]));
  const overrides = new Map<string, MemoryOverride>(
    Object.entries(SAMPLE_OVERRIDES).map(([k, v]) => [k, structuredClone(v) as MemoryOverride]),
  );
  const steps = new Map<string, ProcedureStep[]>(
    Object.entries(SAMPLE_STEPS).map(([key, list]) => [
      key,
      list.map(([step_text, critical], i) => ({ step_number: i + 1, step_text, is_critical: critical ? 1 : 0, comment: '', is_highlighted: 0 })),
    ]),
  );
  let instrumentId = 0;
  const instruments = new Map<string, Instrument[]>(
    Object.entries(SAMPLE_INSTRUMENTS).map(([key, list]) => [
      key,
      list.map(([name, category]) => ({ id: ++instrumentId, name, category, is_custom: 0 })),
    ]),
  );
  let implantId = 0;
  const implants = new Map<string, Implant[]>(
    Object.entries(SAMPLE_IMPLANTS).map(([key, list]) => [
      key,
      list.map(([implant_name, size, detail]) => ({ id: ++implantId, implant_name, size, detail })),
    ]),
  );

  return { ...emptyVault(), holdsSample: true, subspecialties, procedures, surgeons, shared, overrides, steps, instruments, implants };
}

let current: InMemoryVault | null = null;

/** The page's data set, made with the sample library on first use. */
export function memoryVault(): InMemoryVault {
  if (!current) current = createInMemoryVault();
  return current;
}

/** Starts over with the sample library, as a page reload does; `empty` starts with no data at all (tests). */
export function resetInMemoryVault(options: { empty?: boolean } = {}): void {
  current = options.empty ? emptyVault() : createInMemoryVault();
}

/** An account's library as it takes the sample's place. */
export type MemoryLibrary = Pick<
  InMemoryVault,
  'subspecialties' | 'procedures' | 'surgeons' | 'shared' | 'overrides' | 'steps' | 'implants' | 'instruments'
>;

/**
 * Puts an account's library in place of the data set in one step (a read
 * never sees half of it). The settings stay; the sample's files, sections and
 * annotations go with the sample.
 */
export function replaceMemoryLibrary(library: MemoryLibrary): void {
  const settings = memoryVault().settings;
  current = { ...emptyVault(), ...library, settings, holdsSample: false };
}

function emptyVault(): InMemoryVault {
  return {
    holdsSample: false,
    settings: new Map(),
    media: [],
    customSections: [],
    documentAnnotations: [],
    imageAnnotations: new Map(),
    subspecialties: [],
    procedures: [],
    surgeons: [],
    shared: new Map(),
    overrides: new Map(),
    steps: new Map(),
    instruments: new Map(),
    implants: new Map(),
  };
}

/** Reads hand out copies, so a caller that edits a record never changes the data set behind the vault's back. */
export function copy<T>(value: T): T {
  return structuredClone(value);
}
