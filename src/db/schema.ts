/**
 * The final column set of every library table, as the migrations and guards
 * leave it. The missing-column guard adds any column listed here that a vault
 * lacks (a migration statement that failed once on a device is never retried).
 * Keep it in step with migrations/ (see migrations/README.md).
 */

export interface ColumnSpec {
  name: string;
  type: 'TEXT' | 'INTEGER';
  /** The SQL default expression, when the column has one. */
  default?: string;
  notNull?: boolean;
}

const NOW = "(datetime('now'))";

const c = (name: string, type: ColumnSpec['type'], def?: string, notNull = false): ColumnSpec => ({
  name,
  type,
  ...(def === undefined ? {} : { default: def }),
  ...(notNull ? { notNull } : {}),
});
const t = (name: string, def?: string, notNull = false) => c(name, 'TEXT', def, notNull);
const i = (name: string, def?: string, notNull = false) => c(name, 'INTEGER', def, notNull);

export const VAULT_SCHEMA: Readonly<Record<string, readonly ColumnSpec[]>> = {
  subspecialties: [t('id'), t('name', undefined, true), i('sort_order', '0'), t('created_at', NOW)],
  procedures: [
    t('id'), t('subspecialty_id', undefined, true), t('name', undefined, true), t('cpt_codes'), i('sort_order', '0'),
    t('created_at', NOW), t('updated_at', NOW), t('body_part', "''"),
  ],
  procedure_shared: [
    i('id'), t('procedure_id', undefined, true), t('overview', "''"), t('indications', "''"), t('anatomy', "''"),
    t('general_notes', "''"), t('updated_at', NOW), t('contraindications', "''"), t('evidence', "'[]'"),
    t('evidence_notes', "''"), t('video_links', "'[]'"),
  ],
  surgeons: [
    t('id'), t('name', undefined, true), t('role', "'surgeon'"), t('created_at', NOW), t('subspecialty_id'),
    t('primary_specialty_id'), t('photo_path', "''"), t('photo_storage_path', "''"),
  ],
  surgeon_subspecialties: [t('surgeon_id', undefined, true), t('subspecialty_id', undefined, true)],
  procedure_overrides: [
    i('id'), t('procedure_id', undefined, true), t('surgeon_id', undefined, true), t('setup', "''"), t('draping', "''"),
    t('postop', "''"), t('pearls', "'[]'"), t('updated_at', NOW), t('glove_size', "''"), t('gown_size', "''"),
    t('music', "''"), t('suture_preference', "''"), t('general_notes', "''"), t('operative_note', "''"),
    t('selected_position', "''"), i('tourniquet', '0'), t('tourniquet_sterile', "''"), t('xray_preop_notes', "''"),
    t('xray_intraop_notes', "''"), t('xray_postop_notes', "''"), t('custom_cpt', "'[]'"), t('bump_type', "''"),
    t('positioning_extras', "''"), t('fluoroscopy', "''"), i('txa_used', '0', true), i('txa_predose', '0', true),
    i('txa_enddose', '0', true), t('table_type', "''"), t('imaging_notes', "''"),
  ],
  procedure_steps: [
    i('id'), t('procedure_id', undefined, true), t('surgeon_id', undefined, true), i('step_number', undefined, true),
    t('step_text', undefined, true), i('is_critical', '0'), t('created_at', NOW), t('comment', "''"),
    i('is_highlighted', '0'), t('uid'),
  ],
  instruments: [
    i('id'), t('name', undefined, true), t('category'), t('vendor'), t('notes'), i('is_custom', '0'), t('created_at', NOW),
  ],
  procedure_instruments: [
    i('id'), t('procedure_id', undefined, true), t('surgeon_id', undefined, true), i('instrument_id', undefined, true),
    i('sort_order', '0'), t('uid'),
  ],
  implants: [
    i('id'), t('procedure_id', undefined, true), t('surgeon_id', undefined, true), t('implant_name', undefined, true),
    t('size'), t('detail'), i('sort_order', '0'), t('created_at', NOW), t('uid'),
  ],
  media: [
    i('id'), t('procedure_id'), t('surgeon_id'), t('file_name', undefined, true), t('file_path', undefined, true),
    t('media_type', undefined, true), t('section'), t('caption'), t('created_at', NOW), t('context', "'procedure'"),
    i('sort_order', '0'), t('display_size', "'medium'"), t('custom_section_id'), t('storage_path'), t('cloud_id'),
  ],
  or_sessions: [
    i('id'), t('procedure_id', undefined, true), t('surgeon_id', undefined, true), t('started_at', NOW),
    t('completed_at'), t('steps_done', "'[]'"), t('notes', "''"),
  ],
  settings: [t('key'), t('value', undefined, true), t('updated_at', NOW)],
  custom_sections: [
    t('id'), t('name', undefined, true), i('sort_order', '0', true), t('created_at', NOW, true),
    t('evidence', "'[]'", true), t('notes', "''", true), t('video_links', "'[]'", true),
    t('section_type', "'evidence'", true),
  ],
  note_sections: [t('id'), t('name', "'New Section'", true), i('sort_order', '0', true), t('created_at', NOW, true)],
  note_pages: [
    t('id'), t('section_id', undefined, true), t('title', "'Untitled Page'", true), t('content', "'{}'", true),
    i('sort_order', '0', true), t('created_at', NOW, true), t('updated_at', NOW, true), t('attachments', "'[]'", true),
  ],
  document_annotations: [
    i('id'), i('media_id', undefined, true), t('type', undefined, true), i('page'), t('anchor', undefined, true),
    t('color', "'#fde047'"), t('text', "''"), t('created_at', NOW, true), t('cloud_id'),
  ],
  image_annotations: [i('media_id'), t('layer_data', "'{}'", true), t('updated_at', NOW)],
  sync_outbox: [
    i('id'), t('user_id', undefined, true), t('entity', undefined, true), t('op', undefined, true),
    t('dedupe_key', undefined, true), t('payload', undefined, true), i('attempts', '0', true), t('last_error'),
    t('next_attempt_at', NOW, true), t('created_at', NOW, true),
  ],
};

/**
 * The declaration with which ALTER TABLE … ADD COLUMN can add a missing
 * column: SQLite accepts only a constant default there, and NOT NULL only with
 * a non-null default. A time default is left off (the repositories set those
 * columns on write).
 */
export function addColumnDeclaration(col: ColumnSpec): string {
  const constant = col.default !== undefined && !col.default.startsWith('(');
  let decl = `${col.name} ${col.type}`;
  if (constant) decl += ` DEFAULT ${col.default}`;
  if (constant && col.notNull) decl += ' NOT NULL';
  return decl;
}

/**
 * Every index the migrations and repair guards make, with the text SQLite
 * keeps for it in `sqlite_master`. The migrations make no trigger and no
 * view. A vault file from outside (a restored backup) is cleared of every
 * other trigger, view and index before it is used.
 */
export const VAULT_INDEXES: Readonly<Record<string, string>> = {
  idx_procedures_subspecialty: 'CREATE INDEX idx_procedures_subspecialty ON procedures(subspecialty_id)',
  idx_steps_proc_surgeon: 'CREATE INDEX idx_steps_proc_surgeon ON procedure_steps(procedure_id, surgeon_id)',
  idx_overrides_proc_surgeon: 'CREATE INDEX idx_overrides_proc_surgeon ON procedure_overrides(procedure_id, surgeon_id)',
  idx_implants_proc_surgeon: 'CREATE INDEX idx_implants_proc_surgeon ON implants(procedure_id, surgeon_id)',
  idx_media_procedure: 'CREATE INDEX idx_media_procedure ON media(procedure_id)',
  idx_document_annotations_media: 'CREATE INDEX idx_document_annotations_media ON document_annotations(media_id)',
  idx_media_cloud_id: 'CREATE INDEX idx_media_cloud_id ON media(cloud_id)',
  idx_sync_outbox_due: 'CREATE INDEX idx_sync_outbox_due ON sync_outbox(next_attempt_at)',
  idx_sync_outbox_dedupe: 'CREATE INDEX idx_sync_outbox_dedupe ON sync_outbox(dedupe_key)',
  idx_document_annotations_cloud_id:
    'CREATE INDEX idx_document_annotations_cloud_id ON document_annotations(cloud_id)',
};
