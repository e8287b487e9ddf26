/**
 * A small library for tests of the global search: a few records of every kind
 * the search reads, with rich text where the editors make it. The same records
 * serve the pure matching and, written into a real vault, the store's search.
 */
import type { GlobalSearchLibrary, GlobalSearchReads } from '../globalSearch';

const doc = (...paragraphs: string[]) =>
  JSON.stringify({
    type: 'doc',
    content: paragraphs.map((text) => ({ type: 'paragraph', content: [{ type: 'text', text }] })),
  });

type Mutable<T> = { -readonly [K in keyof T]: T[K] extends readonly (infer E)[] ? E[] : T[K] };

/** Mutable lists, so that a test can hand them to the store as they are. */
export const SEARCH_LIBRARY: Mutable<GlobalSearchLibrary> = {
  subspecialties: [
    { id: 'knee', name: 'Knee', sort_order: 0 },
    { id: 'hip', name: 'Hip', sort_order: 1 },
  ],
  procedures: [
    { id: 'tka', subspecialty_id: 'knee', name: 'Total Knee Arthroplasty' },
    { id: 'kscope', subspecialty_id: 'knee', name: 'Knee Scope' },
    { id: 'thr', subspecialty_id: 'hip', name: 'Hip Replacement' },
  ],
  surgeons: [
    { id: 'dr_a', name: 'Ana Ortiz', role: 'surgeon', primary_specialty_id: null, subspecialty_ids: ['knee', 'hip'] },
    { id: 'dr_b', name: 'Bo Chen', role: 'surgeon', primary_specialty_id: 'hip', subspecialty_ids: [] },
    { id: 'dr_c', name: 'Cy Doe', role: 'resident', primary_specialty_id: null, subspecialty_ids: [] },
  ],
  customSections: [
    { id: 'cs_v', name: 'Trauma Cases', sort_order: 0, section_type: 'video' },
    { id: 'cs_e', name: 'Registry Reviews', sort_order: 1, section_type: 'evidence' },
  ],
  noteSections: [{ id: 'ns_1', name: 'Call Notes', sort_order: 0 }],
  notePages: [
    {
      id: 'np_1',
      section_id: 'ns_1',
      title: 'Night call',
      content: doc('Hyperkalemia   protocol', 'Check the ECG'),
      attachments: JSON.stringify([{ id: 'att_1', fileName: 'Sepsis bundle.pdf', uploadedAt: '', filePath: '' }]),
      sort_order: 0,
    },
    { id: 'np_2', section_id: 'ns_1', title: '', content: 'not json {', attachments: 'damaged [', sort_order: 1 },
    { id: 'np_3', section_id: 'ns_1', title: 'Café rounds', content: doc('Ward list'), attachments: '[]', sort_order: 2 },
  ],
};

export const SEARCH_READS: GlobalSearchReads = {
  shared: [
    { procedure_id: 'tka', overview: '<p>Resurfacing of the knee joint</p>', indications: '', contraindications: '', anatomy: '', general_notes: '' },
    {
      procedure_id: 'kscope',
      overview: '<p>Not an <strong>arthroplasty</strong>&nbsp;at all</p>',
      indications: '<ul><li><span style="color: red">Locked</span> meniscus</li></ul>',
      contraindications: '',
      anatomy: '',
      general_notes: '',
    },
  ],
  steps: [
    { procedure_id: 'tka', surgeon_id: 'dr_a', step_number: 1, step_text: '<p>Release the <span style="color:red">MCL</span>&nbsp;carefully</p>', is_critical: 0 },
    { procedure_id: 'kscope', surgeon_id: 'dr_b', step_number: 1, step_text: 'Portal placement', is_critical: 0 },
  ],
  overrides: [
    {
      procedure_id: 'tka',
      surgeon_id: 'dr_a',
      setup: '<p><strong>Cemented</strong> components ready</p>',
      draping: '',
      positioning_extras: '',
      fluoroscopy: '',
      table_type: '',
      bump_type: '',
      selected_position: 'Supine',
      operative_note: '<p>Cemented tibia first</p>',
      xray_preop_notes: '',
      xray_intraop_notes: '',
      xray_postop_notes: 'Cemented mantle check',
      postop: { weightbearing: 'WBAT after <em>cemented</em> fixation', brace: '' },
      custom_cpt: [
        { code: '27447', name: 'Cemented knee' },
        { code: '27486', name: 'Revision' },
      ],
      pearls: [
        {
          type: 'pearl',
          text: '<p>Cemented keel: pressurise the <strong>tibial</strong> canal before seating, and clear the posterior cement every time</p>',
        },
        { type: 'pitfall', text: 'Cemented too early' },
      ],
    },
    // A surgeon no longer in the list.
    {
      procedure_id: 'thr',
      surgeon_id: 'dr_gone',
      setup: 'Lateral decubitus',
      draping: '',
      positioning_extras: '',
      fluoroscopy: '',
      table_type: '',
      bump_type: '',
      selected_position: '',
      operative_note: '',
      xray_preop_notes: '',
      xray_intraop_notes: '',
      xray_postop_notes: '',
      postop: {},
      custom_cpt: [],
      pearls: [],
    },
    // A procedure no longer in the catalogue.
    {
      procedure_id: 'ghost',
      surgeon_id: 'dr_a',
      setup: 'Cemented lateral',
      draping: '',
      positioning_extras: '',
      fluoroscopy: '',
      table_type: '',
      bump_type: '',
      selected_position: '',
      operative_note: '',
      xray_preop_notes: '',
      xray_intraop_notes: '',
      xray_postop_notes: '',
      postop: {},
      custom_cpt: [],
      pearls: [],
    },
  ],
  implants: [
    { id: 1, procedure_id: 'tka', surgeon_id: 'dr_a', implant_name: 'Persona Femur', size: '5', detail: 'Cemented' },
    { id: 2, procedure_id: 'thr', surgeon_id: 'dr_b', implant_name: 'Knee Spacer', size: 'Arthroplasty 3', detail: null },
    { id: 3, procedure_id: 'ghost', surgeon_id: 'dr_b', implant_name: 'Knee Spacer', size: 'Arthroplasty 3', detail: null },
  ],
  instruments: [
    { procedure_id: 'tka', surgeon_id: 'dr_a', instrument_id: 1, name: 'Oscillating saw', category: 'Power', vendor: 'Stryker', notes: null },
  ],
  media: [
    { id: 1, procedure_id: 'tka', custom_section_id: null, surgeon_id: null, file_name: 'Knee balancing.MP4', caption: null, media_type: 'video', context: 'videos' },
    { id: 2, procedure_id: null, custom_section_id: 'cs_v', surgeon_id: null, file_name: 'Nail entry.mov', caption: 'Entry point', media_type: 'video', context: 'videos' },
    { id: 3, procedure_id: 'tka', custom_section_id: null, surgeon_id: null, file_name: 'Registry report.PDF', caption: null, media_type: 'document', context: 'evidence' },
    {
      id: 4,
      procedure_id: 'tka',
      custom_section_id: null,
      surgeon_id: 'dr_a',
      file_name: 'Persona Surgical Technique.pdf',
      caption: null,
      media_type: 'document',
      context: 'technique_guide',
    },
    { id: 5, procedure_id: 'tka', custom_section_id: null, surgeon_id: null, file_name: 'Rehab protocol.docx', caption: null, media_type: 'document', context: 'postop_protocol' },
    { id: 6, procedure_id: 'tka', custom_section_id: null, surgeon_id: null, file_name: 'Rehab x-ray.png', caption: null, media_type: 'image', context: 'xrays' },
    { id: 7, procedure_id: 'ghost', custom_section_id: null, surgeon_id: null, file_name: 'Rehab protocol.docx', caption: null, media_type: 'document', context: 'postop_protocol' },
  ],
  videoLibrary: [
    {
      procedure_id: 'tka',
      procedure_name: 'Total Knee Arthroplasty',
      subspecialty_id: 'knee',
      video_links: [
        { id: 1, url: 'https://v.example/tka', title: 'Medial approach' },
        { id: 2, url: 'https://v.example/balance', title: '' },
      ],
    },
  ],
  customVideos: [{ id: 'cs_v', name: 'Trauma Cases', video_links: [{ id: 3, url: 'https://v.example/nail', title: 'Femoral nail' }] }],
  evidenceLibrary: [
    {
      procedure_id: 'tka',
      procedure_name: 'Total Knee Arthroplasty',
      subspecialty_id: 'knee',
      evidence_notes: '',
      evidence: [
        { id: 7, title: 'Cemented versus uncemented fixation', authors: 'Smith J', journal: 'JBJS', year: '2020', url: '', level: 'I', notes: '<p>Registry <b>data</b></p>' },
        { id: 9, title: '', authors: '', journal: 'Knee Surg', year: '', url: '', level: '', notes: '' },
      ],
    },
  ],
  customEvidence: [
    {
      id: 'cs_e',
      name: 'Registry Reviews',
      notes: '<p>National <em>joint</em> data</p>',
      evidence: [{ id: 8, title: '', authors: 'Lee K', journal: 'Lancet', year: '', url: '', level: '', notes: '' }],
    },
  ],
};
