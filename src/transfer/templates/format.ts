/**
 * The JSON files procedure templates and surgeon profiles travel in: the
 * template backup (".slvt"), the procedure-name catalogue, the single
 * procedure template and the surgeon profiles file, with their file names.
 * Every file is one object written with two-space indentation; text fields
 * hold the decrypted values the vault returns, nothing is encrypted.
 */
import type {
  Implant,
  ImageAnnotation,
  Instrument,
  JsonObject,
  ProcedureOverride,
  ProcedureStep,
  SharedContent,
} from '../../db';

export const TEMPLATE_EXTENSION = 'slvt';
export const TEMPLATE_FILTER_NAME = 'Selvane Template';
export const APP_NAME = 'Selvane';
export const CPT_NOTE =
  'CPT code numbers only; descriptors omitted (AMA-copyrighted). Verify against the CMS Physician Fee Schedule before billing.';
export const DEFAULT_ANNOTATION_COLOR = '#fde047';

/** One document annotation of an embedded file. */
export interface TemplateDocAnnotation {
  type: string;
  page: number | null;
  anchor: JsonObject;
  color: string;
  text: string;
}

/** One embedded picture or document; other entries name it by `export_key`. */
export interface TemplateMedia {
  export_key: number;
  file_name: string;
  context: string;
  media_type: string;
  sort_order: number;
  surgeon_id: string | null;
  /** Standard padded Base64 without line breaks or "data:" prefix. */
  data: string;
  image_annotation: ImageAnnotation | null;
  doc_annotations: TemplateDocAnnotation[];
  /** Optional: the caption the user gave the file. */
  caption?: string;
}

/** One case-cart entry as a template carries it. */
export interface TemplateInstrument {
  name: string;
  category: string | null;
  is_custom: number;
  surgeon_id: string;
  sort_order: number;
}

/** One surgeon's preferences for the procedure of a record. */
export interface SurgeonTemplateData {
  surgeon_id: string;
  surgeon_name: string;
  override: ProcedureOverride | null;
  steps: ProcedureStep[];
  instruments: TemplateInstrument[];
  implants: Implant[];
  /** Written by the workspace copy only. */
  specialty_names?: string[];
  surgeon_photo?: string;
  surgeon_photo_name?: string;
}

/** One procedure with everything about it. */
export interface TemplateRecord {
  id?: string;
  name: string;
  subspecialty_id?: string;
  subspecialty_name?: string;
  body_part?: string;
  shared_content: Partial<SharedContent> | Record<string, never>;
  surgeon_data: SurgeonTemplateData[];
  media: TemplateMedia[];
  skipped_videos?: number;
  /** Optional: the procedure's own CPT codes (a catalogue's record carries them too). */
  cpt_codes?: string[];
}

export interface TemplateBackupFile {
  version: '1.0';
  app: typeof APP_NAME;
  exported_at: string;
  /** Only in a one-procedure file. */
  exported_surgeon?: string;
  procedures: TemplateRecord[];
}

/** A bare name, or a name with its CPT codes. */
export type CatalogEntry = string | { name: string; cpt: string[] };

export interface ProcedureNamesCatalog {
  version: '1.1';
  app: typeof APP_NAME;
  type: 'procedure_names_only';
  exported_at: string;
  cpt_note: string;
  procedures_with_cpt: number;
  subspecialties: { subspecialty: string; procedures: CatalogEntry[] }[];
}

export interface ProcedureTemplateFile {
  version: 1;
  type: 'procedure_template';
  procedure_id: string;
  procedure_name: string;
  surgeon_id: string | null;
  surgeon_name: string | null;
  exported_at: string;
  data: {
    steps: ProcedureStep[];
    override: ProcedureOverride | Record<string, never>;
    instruments: Instrument[];
    implants: Implant[];
  };
}

export interface SurgeonProfile {
  name: string;
  primary_specialty_id: string | null;
  /** Optional: the primary specialty's name. */
  primary_specialty_name?: string;
  role: string;
  glove_size?: string;
  gown_size?: string;
  music?: string;
  general_notes?: string;
  photo_data?: string;
  photo_file_name?: string;
}

export interface SurgeonProfilesFile {
  version: 1;
  type: 'surgeon_profiles';
  exported_at: string;
  surgeons: SurgeonProfile[];
}

// ---- times and file names

/** The export time: ISO 8601 in UTC with milliseconds. */
export function exportTimestamp(now: Date = new Date()): string {
  return now.toISOString();
}

/** The UTC date of an export time, as file names carry it. */
export function exportDate(exportedAt: string): string {
  return exportedAt.slice(0, 10);
}

/** A name as file names carry it: every character other than ASCII letters and digits becomes "_". */
export function fileNamePart(name: string | null | undefined): string {
  return (name ?? '').replace(/[^A-Za-z0-9]/g, '_');
}

export const allTemplatesFileName = (exportedAt: string) => `Selvane_AllTemplates_${exportDate(exportedAt)}.slvt`;
export const oneTemplateFileName = (procedure: string, surgeon: string) => `Selvane_${fileNamePart(procedure)}_${fileNamePart(surgeon)}.slvt`;
export const procedureNamesFileName = (exportedAt: string) => `Selvane_ProcedureNames_${exportDate(exportedAt)}.json`;
export const surgeonProfilesFileName = (exportedAt: string) => `Selvane_Surgeons_${exportDate(exportedAt)}.json`;

export function procedureTemplateFileName(procedureName: string, surgeonName: string | null, exportedAt: string): string {
  const proc = procedureName ? fileNamePart(procedureName) : 'template';
  const surgeon = surgeonName ? `_${fileNamePart(surgeonName)}` : '';
  return `Selvane_Template_${proc}${surgeon}_${exportDate(exportedAt)}.json`;
}

/** The text a template file is written as. */
export function templateFileText(file: unknown): string {
  return JSON.stringify(file, null, 2);
}

/** The sentence an export message ends with when videos were left out ("" when none). */
export function skippedVideosNote(records: readonly Pick<TemplateRecord, 'skipped_videos'>[]): string {
  const total = records.reduce((sum, r) => sum + (r.skipped_videos ?? 0), 0);
  if (total === 0) return '';
  return ` ${total} video file${total === 1 ? '' : 's'} left out to keep the file small — video links are included.`;
}
