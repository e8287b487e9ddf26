/**
 * Vault transfer bundles: self-contained copies of a procedure, a surgeon, a
 * custom library section or a note section, built in one vault and imported
 * into another after a scope change. Copying never removes anything from the
 * source.
 */
import { getCustomSections, getNoteSections, getProcedures } from '../../db';
import type { ImportMode } from '../templates';
import { diffSnapshots, snapshotRows, type JournalDiff, type JournalScope } from './journal';
import { importCustomSectionBundle, importNoteSectionBundle, type CustomSectionBundle, type NoteSectionBundle } from './sectionBundles';
import { importSurgeonBundle, type SurgeonBundle } from './surgeonBundle';

export * from './guards';
export * from './bundleMedia';
export * from './procedureBundle';
export * from './surgeonBundle';
export * from './sectionBundles';
export * from './journal';
export type { ImportMode, SurgeonChoice } from '../templates';

export type EntityBundle = SurgeonBundle | CustomSectionBundle | NoteSectionBundle;

export interface EntityImportResult {
  mediaFailed: number;
  skippedProcedures?: number;
  applied?: number;
  /** The id of the imported item in this vault. */
  id: string;
  /** The rows the import created or changed in this vault, to queue for the cloud. */
  written: JournalDiff;
}

const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');

/** The records of this vault the bundle may write to, found the way its import finds them. */
async function journalScope(bundle: EntityBundle, importedId?: string): Promise<JournalScope> {
  if (bundle.kind === 'surgeon') {
    const names = new Set((bundle.preferences ?? []).map((p) => lower(p.procedure_name)));
    return { procedureIds: (await getProcedures()).filter((p) => names.has(lower(p.name))).map((p) => p.id) };
  }
  if (bundle.kind === 'customSection') {
    const name = lower(bundle.section?.name);
    const ids = (await getCustomSections()).filter((s) => lower(s.name) === name).map((s) => s.id);
    return { customSectionIds: importedId ? [...ids, importedId] : ids };
  }
  const name = lower(bundle.section?.name);
  const ids = (await getNoteSections()).filter((s) => lower(s.name) === name).map((s) => s.id);
  return { noteSectionIds: importedId ? [...ids, importedId] : ids };
}

async function importByKind(bundle: EntityBundle, mode: ImportMode): Promise<Omit<EntityImportResult, 'written'>> {
  const kind = (bundle as { kind?: unknown })?.kind;
  switch (kind) {
    case 'surgeon':
      return importSurgeonBundle(bundle as SurgeonBundle, mode);
    case 'customSection':
      return importCustomSectionBundle(bundle as CustomSectionBundle, mode);
    case 'noteSection':
      return importNoteSectionBundle(bundle as NoteSectionBundle, mode);
    default:
      throw new Error(`Don't know how to import "${String(kind)}".`);
  }
}

/** Imports a surgeon, custom-section or note-section bundle and answers, beside its result, exactly the rows it wrote. */
export async function importEntityBundle(bundle: EntityBundle, mode: ImportMode = 'replace'): Promise<EntityImportResult> {
  const known = ['surgeon', 'customSection', 'noteSection'].includes(String((bundle as { kind?: unknown })?.kind));
  const before = known ? await snapshotRows(await journalScope(bundle)) : null;
  const result = await importByKind(bundle, mode);
  const after = await snapshotRows(await journalScope(bundle, result.id));
  return { ...result, written: diffSnapshots(before ?? after, after) };
}
