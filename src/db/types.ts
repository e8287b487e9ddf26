/**
 * Vault records as the repository functions return them: one type per table
 * row, sensitive fields already decrypted and the JSON columns that the
 * repository parses already parsed. Shared by the whole web app.
 */

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

/** SQLite stores booleans as 0 or 1. */
export type Flag = 0 | 1;

// ---- JSON values kept in text columns -------------------------------------

/** One literature reference of an evidence list. */
export interface EvidenceRef {
  id?: number;
  title: string;
  authors: string;
  journal: string;
  year: string;
  url: string;
  level: string;
  notes: string;
}

/** One link to an online video. */
export interface VideoLink {
  id: number;
  url: string;
  title: string;
}

/** A pearl or a pitfall of a surgeon's preferences. */
export interface Pearl {
  type: 'pearl' | 'pitfall';
  text: string;
}

/** The post-operative plan, texts by topic ("weightbearing", "brace", "PT", "DVT", "followup", …). */
export type PostopPlan = Record<string, string>;

/** A surgeon's own CPT code. */
export interface CptCode {
  code: string;
  name: string;
}

/** The planning overlay of one picture; its layers belong to the planning editor. */
export type ImageAnnotation = JsonObject & { planMediaId?: number };

// ---- Tables ----------------------------------------------------------------

export interface Subspecialty {
  id: string;
  name: string;
  sort_order: number;
  created_at?: string;
}

export interface Procedure {
  id: string;
  subspecialty_id: string;
  name: string;
  /** JSON text of the list of CPT code texts, not parsed. */
  cpt_codes?: string | null;
  sort_order?: number;
  created_at?: string;
  updated_at?: string;
  body_part?: string;
  /** Added by `getProcedures`. */
  subspecialty_name?: string;
}

export interface SharedContent {
  id?: number;
  procedure_id?: string;
  overview: string | null;
  indications: string | null;
  contraindications?: string | null;
  anatomy: string | null;
  general_notes: string | null;
  evidence_notes?: string | null;
  updated_at?: string;
  evidence: EvidenceRef[];
  video_links: VideoLink[];
}

/** What `upsertSharedContent` takes: any of the eight content fields. */
export interface SharedContentInput {
  overview?: string | null;
  indications?: string | null;
  contraindications?: string | null;
  anatomy?: string | null;
  general_notes?: string | null;
  evidence?: EvidenceRef[] | null;
  evidence_notes?: string | null;
  video_links?: VideoLink[] | null;
}

export interface SharedTextRow {
  procedure_id: string;
  overview: string;
  indications: string;
  contraindications: string;
  anatomy: string;
  general_notes: string;
}

export interface EvidenceLibraryRow {
  procedure_id: string;
  evidence: EvidenceRef[];
  evidence_notes: string;
  procedure_name: string | null;
  subspecialty_id: string | null;
}

export interface VideoLibraryRow {
  procedure_id: string;
  video_links: VideoLink[];
  procedure_name: string | null;
  subspecialty_id: string | null;
}

export type SurgeonRole = 'surgeon' | 'resident' | 'scrub';

export interface Surgeon {
  id: string;
  name: string;
  role: SurgeonRole | string;
  created_at?: string;
  subspecialty_id?: string | null;
  primary_specialty_id: string | null;
  photo_path?: string | null;
  photo_storage_path?: string | null;
  /** Added by `getSurgeons`: the specialties of the junction, in its order. */
  subspecialty_ids: string[];
}

export interface SurgeonUpdate {
  name?: string;
  role?: string;
  subspecialty_id?: string | null;
  primary_specialty_id?: string | null;
  photo_path?: string | null;
  photo_storage_path?: string | null;
}

export interface PendingSurgeonPhoto {
  id: string;
  name: string;
  photo_path: string;
}

/** Text preference fields of a surgeon's row, all defaulting to the empty text. */
export const OVERRIDE_TEXT_FIELDS = [
  'setup',
  'draping',
  'glove_size',
  'gown_size',
  'music',
  'suture_preference',
  'general_notes',
  'operative_note',
  'selected_position',
  'tourniquet_sterile',
  'xray_preop_notes',
  'xray_intraop_notes',
  'xray_postop_notes',
  'table_type',
  'imaging_notes',
  'bump_type',
  'positioning_extras',
  'fluoroscopy',
] as const;
export type OverrideTextField = (typeof OVERRIDE_TEXT_FIELDS)[number];

export const OVERRIDE_FLAG_FIELDS = ['tourniquet', 'txa_used', 'txa_predose', 'txa_enddose'] as const;
export type OverrideFlagField = (typeof OVERRIDE_FLAG_FIELDS)[number];

export type ProcedureOverride = {
  id?: number;
  procedure_id: string;
  surgeon_id: string;
  updated_at?: string;
  postop: PostopPlan;
  pearls: Pearl[];
  custom_cpt: CptCode[];
} & { [K in OverrideTextField]: string | null } & { [K in OverrideFlagField]: number };

/** What `upsertOverride` takes; every absent key is written as its default. */
export type OverrideInput = {
  /** Each of the three JSON fields may also come as its JSON text (a template's form). */
  postop?: PostopPlan | string | null;
  pearls?: Pearl[] | string | null;
  custom_cpt?: CptCode[] | string | unknown;
} & { [K in OverrideTextField]?: string | null } & { [K in OverrideFlagField]?: unknown };

/** The text columns of a preference row that the global search reads. */
export const OVERRIDE_SEARCH_TEXT_FIELDS = [
  'setup',
  'draping',
  'operative_note',
  'xray_preop_notes',
  'xray_intraop_notes',
  'xray_postop_notes',
  'positioning_extras',
  'fluoroscopy',
  'table_type',
  'bump_type',
  'selected_position',
] as const;

export type OverrideSearchRow = Pick<
  ProcedureOverride,
  'procedure_id' | 'surgeon_id' | (typeof OVERRIDE_SEARCH_TEXT_FIELDS)[number] | 'postop' | 'pearls' | 'custom_cpt'
>;

export interface ProcedureStep {
  id?: number;
  procedure_id?: string;
  surgeon_id?: string;
  step_number: number;
  step_text: string;
  is_critical: number;
  created_at?: string;
  comment: string;
  is_highlighted: number;
  /** The step's id shared by every device (see itemUid.ts); null for a step from before it. */
  uid?: string | null;
}

/** One step as `upsertSteps` takes it: a record, or a bare text standing for its `step_text`. */
export type StepInput =
  | string
  | {
      step_text: string;
      is_critical?: number | boolean | null;
      comment?: string | null;
      is_highlighted?: number | boolean | null;
      uid?: string | null;
    };

export interface StepSearchRow {
  procedure_id: string;
  surgeon_id: string;
  step_number: number;
  step_text: string;
  is_critical: number;
}

/** An instrument of the library as one case-cart entry. */
export interface Instrument {
  id: number;
  name: string;
  category: string | null;
  vendor?: string | null;
  notes?: string | null;
  is_custom: number;
  created_at?: string;
  sort_order?: number;
  /** The case-cart entry's id shared by every device (see itemUid.ts); null for one from before it. */
  uid?: string | null;
}

export interface InstrumentUpdate {
  name?: string;
  category?: string | null;
  vendor?: string | null;
  notes?: string | null;
}

export interface ProcedureInstrumentRow {
  name: string;
  category: string | null;
  is_custom: number;
  surgeon_id: string;
  sort_order: number;
}

export interface InstrumentSearchRow {
  procedure_id: string;
  surgeon_id: string;
  instrument_id: number;
  name: string;
  category: string | null;
  vendor: string | null;
  notes: string | null;
}

export interface Implant {
  id: number;
  procedure_id?: string;
  surgeon_id?: string;
  implant_name: string;
  size: string | null;
  detail: string | null;
  sort_order?: number;
  created_at?: string;
  /** The implant's id shared by every device (see itemUid.ts); null for one from before it. */
  uid?: string | null;
}

export interface ImplantInput {
  implant_name: string;
  size?: string | null;
  detail?: string | null;
}

export interface ImplantUpdate {
  implant_name?: string;
  size?: string | null;
  detail?: string | null;
  sort_order?: number;
}

export type MediaType = 'image' | 'video' | 'document';

export interface MediaItem {
  id: number;
  procedure_id: string | null;
  surgeon_id: string | null;
  file_name: string;
  file_path: string;
  media_type: MediaType | string;
  section?: string | null;
  caption?: string | null;
  created_at: string;
  context: string;
  sort_order?: number;
  display_size?: string;
  custom_section_id: string | null;
  storage_path: string | null;
  cloud_id?: string | null;
  /** Added by `getAllMedia`. */
  procedure_name?: string | null;
}

export interface MediaInput {
  procedureId?: string | null;
  customSectionId?: string | null;
  surgeonId?: string | null;
  filePath: string;
  fileName: string;
  context?: string;
  storagePath?: string | null;
}

/** One media row's place in a reordered list. */
export interface MediaSortOrder {
  id: number;
  sortOrder: number;
}

export interface MediaUpdate {
  caption?: string | null;
  section?: string | null;
  context?: string;
  file_name?: string;
  file_path?: string;
  storage_path?: string | null;
  media_type?: string;
  sort_order?: number;
  display_size?: string;
}

export type MediaSearchRow = Pick<
  MediaItem,
  'id' | 'procedure_id' | 'custom_section_id' | 'surgeon_id' | 'file_name' | 'caption' | 'media_type' | 'context'
>;

/** What a document annotation is filed under: a media row id, or a note attachment's id ("att_<ms>…"). */
export type MediaKey = number | string;

export interface DocumentAnnotation {
  id: number;
  media_id: MediaKey;
  type: string;
  page: number | null;
  /** JSON text of the anchor, not parsed here. */
  anchor: string;
  color: string;
  text: string;
  created_at: string;
  cloud_id?: string | null;
}

export interface AnnotationInput {
  mediaId: MediaKey;
  type: string;
  page?: number | null;
  anchor?: JsonValue;
  color?: string;
  text?: string;
}

export interface AnnotationUpdate {
  color?: string;
  text?: string;
  anchor?: JsonValue;
}

export interface ImageAnnotationRow {
  media_id: number;
  layer_data: string;
}

export interface OrSession {
  id: number;
  procedure_id: string;
  surgeon_id: string;
  started_at: string;
  completed_at: string | null;
  /** JSON text of a list of booleans. */
  steps_done: string;
  notes: string;
}

export type CustomSectionType = 'evidence' | 'video';

export interface CustomSection {
  id: string;
  name: string;
  sort_order: number;
  created_at?: string;
  /** JSON text of the reference list. */
  evidence?: string;
  notes?: string;
  /** JSON text of the link list. */
  video_links?: string;
  section_type: CustomSectionType | string;
}

export interface CustomSectionContent {
  evidence: EvidenceRef[];
  notes: string;
}

export interface CustomSectionEvidence {
  id: string;
  name: string;
  evidence: EvidenceRef[];
  notes: string;
}

export interface CustomSectionVideoLinks {
  id: string;
  name: string;
  video_links: VideoLink[];
}

export interface NoteSection {
  id: string;
  name: string;
  sort_order: number;
  created_at?: string;
}

export interface NotePage {
  id: string;
  section_id: string;
  title: string;
  /** JSON text of the note document, decrypted. */
  content: string;
  sort_order: number;
  created_at?: string;
  updated_at?: string;
  /** JSON text of the attachment list. */
  attachments: string;
}

export interface NotePageUpdate {
  title?: string;
  content?: string | JsonValue;
  attachments?: JsonValue[];
}

export interface SortOrderItem {
  id: string;
  sortOrder: number;
}

export interface ContextCount {
  procedure_id: string;
  count: number;
}

export interface SectionCount {
  custom_section_id: string;
  count: number;
}
