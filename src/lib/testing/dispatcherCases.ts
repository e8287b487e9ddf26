/**
 * Test data: at least one case per dispatcher — the queued payload (without
 * userId) and the cloud writes it must make, in either scope — shared by the
 * request tests and the tests against selvane-cloud.
 */
import { expect } from 'vitest';

export type Scope = 'personal' | 'workspace';
export interface Expected {
  method: string;
  table: string;
  params?: Record<string, string>;
  body?: unknown;
}
export type DispatcherCase = [key: string, payload: Record<string, unknown>, expected: (s: Scope) => Expected[]];

export function dispatcherCases(U: string, WS: string): DispatcherCase[] {
  const ISO = expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  /** A personal row in the form the given scope sends it. */
  function owned(scope: Scope, row: Record<string, unknown>) {
    return scope === 'workspace' ? { ...row, workspace_id: WS, last_editor_id: U } : { ...row, user_id: U };
  }
  const ownerFilter = (scope: Scope): Record<string, string> => (scope === 'workspace' ? { workspace_id: `eq.${WS}` } : { user_id: `eq.${U}` });
  const table = (scope: Scope, t: string) => (scope === 'workspace' ? t.replace(/^sync_/, 'ws_') : t);
  const conflict = (scope: Scope) => (scope === 'workspace' ? 'workspace_id,id' : 'user_id,id');

  const upsert = (t: string, row: Record<string, unknown>) => (s: Scope): Expected[] => [
    { method: 'POST', table: table(s, t), params: { on_conflict: conflict(s) }, body: owned(s, row) },
  ];
  const tombstone = (t: string, id: string) => (s: Scope): Expected[] => [
    { method: 'PATCH', table: table(s, t), params: { ...ownerFilter(s), id: `eq.${id}` }, body: { deleted: true, updated_at: ISO } },
  ];
  const personalOnly = (t: string, row: Record<string, unknown>) => (s: Scope): Expected[] =>
    s === 'workspace' ? [] : upsert(t, row)(s);
  // A list push: the new rows first, then the tombstones of the live rows of its prefix that are not in it.
  const listReplace = (t: string, rows: Record<string, unknown>[]) => (s: Scope): Expected[] => [
    ...(rows.length
      ? [{ method: 'POST', table: table(s, t), params: { on_conflict: conflict(s) }, body: rows.map((r) => owned(s, { ...r, updated_at: ISO })) }]
      : []),
    {
      method: 'PATCH',
      table: table(s, t),
      params: {
        ...ownerFilter(s),
        procedure_id: 'eq.p1',
        surgeon_id: 'eq.s1',
        id: `like.p1\\_\\_s1\\_\\_%${rows.length ? `&not.in.(${rows.map((r) => `"${String(r.id)}"`).join(',')})` : ''}`,
        deleted: 'eq.false',
      },
      body: { deleted: true, updated_at: ISO },
    },
  ];

  const blankOverride = Object.fromEntries(
    ['setup', 'draping', 'glove_size', 'gown_size', 'music', 'suture_preference', 'general_notes', 'operative_note',
      'selected_position', 'tourniquet_sterile', 'xray_preop_notes', 'xray_intraop_notes', 'xray_postop_notes',
      'table_type', 'imaging_notes', 'bump_type', 'positioning_extras', 'fluoroscopy'].map((f) => [f, '']),
  );
  const ps = { procedure_id: 'p1', surgeon_id: 's1', deleted: false };

  // Rows per dispatcher: the queued payload (without userId) and the requests it makes.
  return [
    ['subspecialties:push', { row: { id: 'sp1', name: 'Knee' } },
      upsert('sync_subspecialties', { id: 'sp1', name: 'Knee', sort_order: 0, deleted: false, updated_at: ISO })],
    ['subspecialties:delete', { id: 'sp1' }, tombstone('sync_subspecialties', 'sp1')],
    ['procedures:push', { row: { id: 'p1', subspecialtyId: 'sp1', name: 'TKA', cpt_codes: ['27447'] } },
      upsert('sync_procedures', { id: 'p1', subspecialty_id: 'sp1', name: 'TKA', cpt_codes: '["27447"]', sort_order: 0, body_part: null, deleted: false, updated_at: ISO })],
    ['procedures:delete', { id: 'p1' }, tombstone('sync_procedures', 'p1')],
    ['procedure_shared:push', { procedureId: 'p1', fields: { overview: 'Ov', evidence: [{ title: 'RCT' }], video_links: '[]' } },
      upsert('sync_procedure_shared', { id: 'p1', overview: 'Ov', indications: '', contraindications: '', anatomy: '', general_notes: '', evidence_notes: '', evidence: '[{"title":"RCT"}]', video_links: '[]', deleted: false, updated_at: ISO })],
    ['surgeons:push', { row: { id: 's1', name: 'Dr Vale' } },
      upsert('sync_surgeons', { id: 's1', name: 'Dr Vale', role: 'surgeon', primary_specialty_id: null, deleted: false, updated_at: ISO })],
    ['surgeons:delete', { id: 's1' }, tombstone('sync_surgeons', 's1')],
    ['surgeon_subspecialties:push', { surgeonId: 's1', subspecialtyIds: ['sp1', 'sp2', 'sp1'] }, (s) => {
      const owner = s === 'workspace' ? { workspace_id: WS } : { user_id: U };
      const t = table(s, 'sync_surgeon_subspecialties');
      return [
        { method: 'DELETE', table: t, params: { ...ownerFilter(s), surgeon_id: 'eq.s1' } },
        { method: 'POST', table: t, params: {}, body: [{ ...owner, surgeon_id: 's1', subspecialty_id: 'sp1' }, { ...owner, surgeon_id: 's1', subspecialty_id: 'sp2' }] },
      ];
    }],
    ['procedure_overrides:push', { procedureId: 'p1', surgeonId: 's1', fields: { setup: 'Supine', postop: '{"dvt":true}', pearls: [{ text: 'x' }], tourniquet: true, txa_used: 0 } },
      upsert('sync_procedure_overrides', { id: 'p1__s1', procedure_id: 'p1', surgeon_id: 's1', ...blankOverride, setup: 'Supine', postop: '{"dvt":true}', pearls: '[{"text":"x"}]', custom_cpt: '[]', tourniquet: 1, txa_used: 0, txa_predose: 0, txa_enddose: 0, deleted: false, updated_at: ISO })],
    ['procedure_steps:push', { procedureId: 'p1', surgeonId: 's1', steps: [{ step_text: 'Incise', is_critical: 1 }, { step_number: 7, step_text: 'Close', comment: 'c', is_highlighted: true }] },
      listReplace('sync_procedure_steps', [
        { id: 'p1__s1__1', ...ps, step_number: 1, step_text: 'Incise', is_critical: 1, comment: '', is_highlighted: 0 },
        { id: 'p1__s1__2', ...ps, step_number: 7, step_text: 'Close', is_critical: 0, comment: 'c', is_highlighted: 1 },
      ])],
    ['implants:push', { procedureId: 'p1', surgeonId: 's1', implants: [{ id: 41, implant_name: 'Stem', size: '3', sort_order: 5 }, { implant_name: 'Cup' }] },
      listReplace('sync_implants', [
        { id: 'p1__s1__41', ...ps, implant_name: 'Stem', size: '3', detail: '', sort_order: 5 },
        { id: 'p1__s1__1', ...ps, implant_name: 'Cup', size: '', detail: '', sort_order: 1 },
      ])],
    ['instruments:push', { procedureId: 'p1', surgeonId: 's1', instruments: [{ name: 'Saw', vendor: 'V' }] },
      listReplace('sync_instruments', [{ id: 'p1__s1__0', ...ps, name: 'Saw', category: '', vendor: 'V', notes: '', sort_order: 0 }])],
    ['document_annotations:push', { row: { id: 5, cloud_id: 'c-5', media_id: 7, cloudMediaId: 'c-7', page: 3, anchor: { x: 1 } } },
      upsert('sync_document_annotations', { id: 'c-5', media_id: 'c-7', type: 'highlight', page: 3, anchor: '{"x":1}', color: '#fde047', text: '', deleted: false })],
    // A row without a cloud id (an empty one counts as none) on a document from an older device goes under its local ids.
    ['document_annotations:push', { row: { id: 6, cloud_id: '', media_id: 12, cloudMediaId: 12 } },
      upsert('sync_document_annotations', { id: '6', media_id: '12', type: 'highlight', page: null, anchor: '{}', color: '#fde047', text: '', deleted: false })],
    ['document_annotations:delete', { id: 'c-5' }, tombstone('sync_document_annotations', 'c-5')],
    ['document_annotations:delete', { id: 6, cloud_id: '' }, tombstone('sync_document_annotations', '6')],
    ['custom_sections:push', { row: { id: 'cs1', name: 'Videos', type: 'video' } },
      upsert('sync_custom_sections', { id: 'cs1', name: 'Videos', sort_order: 0, section_type: 'video', evidence: '[]', video_links: '[]', notes: '', deleted: false, updated_at: ISO })],
    ['custom_sections:delete', { id: 'cs1' }, tombstone('sync_custom_sections', 'cs1')],
    ['note_sections:push', { row: { id: 'ns1' } },
      upsert('sync_note_sections', { id: 'ns1', name: 'New Section', sort_order: 0, deleted: false, updated_at: ISO })],
    ['note_sections:delete', { id: 'ns1' }, tombstone('sync_note_sections', 'ns1')],
    ['note_pages:push', { row: { id: 'np1', section_id: 'ns1', content: { type: 'doc' }, attachments: '[{"name":"a","storagePath":"u/a"},{"name":"b"}]' } },
      upsert('sync_note_pages', { id: 'np1', section_id: 'ns1', title: 'Untitled', content: '{"type":"doc"}', sort_order: 0, attachments: '[{"name":"a","storagePath":"u/a"}]', deleted: false, updated_at: ISO })],
    ['note_pages:delete', { id: 'np1' }, tombstone('sync_note_pages', 'np1')],
    // Media rows and picture layers go under the random cloud id, never the local one another device also has.
    ['media:push', { row: { id: 7, cloud_id: 'c-7', procedure_id: 'p1', file_name: 'x.png', storage_path: 'u/x.png' } },
      upsert('sync_media', { id: 'c-7', procedure_id: 'p1', surgeon_id: '', custom_section_id: '', storage_path: 'u/x.png', file_name: 'x.png', context: '', media_type: 'image', sort_order: 0, display_size: '120', deleted: false })],
    // A numeric cloud id from an older device stays; a row without one keeps its local id.
    ['media:push', { row: { id: 8, cloud_id: '12', file_name: 'y.png' } },
      upsert('sync_media', { id: '12', procedure_id: '', surgeon_id: '', custom_section_id: '', storage_path: '', file_name: 'y.png', context: '', media_type: 'image', sort_order: 0, display_size: '120', deleted: false })],
    ['media:push', { row: { id: 9, cloud_id: null, file_name: 'z.png' } },
      upsert('sync_media', { id: '9', procedure_id: '', surgeon_id: '', custom_section_id: '', storage_path: '', file_name: 'z.png', context: '', media_type: 'image', sort_order: 0, display_size: '120', deleted: false })],
    ['media:delete', { id: 7, cloud_id: 'c-7' }, tombstone('sync_media', 'c-7')],
    ['media:delete', { id: 9 }, tombstone('sync_media', '9')],
    ['image_annotations:push', { mediaId: 7, cloudMediaId: 'c-7', layerData: { shapes: [] } },
      upsert('sync_image_annotations', { id: 'c-7', media_id: 'c-7', layer_data: '{"shapes":[]}', deleted: false })],
    ['image_annotations:push', { mediaId: 9, layerData: {} },
      upsert('sync_image_annotations', { id: '9', media_id: '9', layer_data: '{}', deleted: false })],
    ['image_annotations:delete', { mediaId: 7, cloudMediaId: 'c-7' }, tombstone('sync_image_annotations', 'c-7')],
    ['image_annotations:delete', { mediaId: 9 }, tombstone('sync_image_annotations', '9')],
    ['or_sessions:push', { row: { id: 3, procedure_id: 'p1', surgeon_id: 's1', started_at: '2025-01-01 10:00:00' } },
      personalOnly('sync_or_sessions', { id: '3', procedure_id: 'p1', surgeon_id: 's1', started_at: '2025-01-01 10:00:00', completed_at: null, steps_done: '[]', notes: '', deleted: false, updated_at: ISO })],
    ['preferences:push', { key: 'theme', value: 'dark' },
      personalOnly('sync_app_preferences', { id: 'theme', value: 'dark', deleted: false, updated_at: ISO })],
  ];
}
