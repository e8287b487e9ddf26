/**
 * Vault transfer bundles: self-contained copies of a procedure, a surgeon, a
 * custom library section or a note section, built in one vault and imported
 * into another after a scope change. Copying never removes anything from the
 * source.
 */
import type { ImportMode } from '../templates';
import { importCustomSectionBundle, importNoteSectionBundle, type CustomSectionBundle, type NoteSectionBundle } from './sectionBundles';
import { importSurgeonBundle, type SurgeonBundle } from './surgeonBundle';

export * from './guards';
export * from './bundleMedia';
export * from './procedureBundle';
export * from './surgeonBundle';
export * from './sectionBundles';
export type { ImportMode, SurgeonChoice } from '../templates';

export type EntityBundle = SurgeonBundle | CustomSectionBundle | NoteSectionBundle;

export interface EntityImportResult {
  mediaFailed: number;
  skippedProcedures?: number;
  applied?: number;
  /** The id of the imported item in this vault. */
  id: string;
}

export async function importEntityBundle(bundle: EntityBundle, mode: ImportMode = 'replace'): Promise<EntityImportResult> {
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
