/**
 * The global search's bench library, written through the repositories of the
 * open vault (encrypted when a vault key is set): `procedures` procedures in
 * 10 specialties, each with 5 surgeons' preferences (15 steps, an override
 * with positioning, operative note, X-ray and post-op texts, 3 pearls, 2
 * custom CPT entries), 3 implants and 5 instruments; papers and videos per
 * procedure, media rows, custom sections and note pages. One record in fifty
 * of every kind holds the word "zephyr", so that query has hits in every
 * group. Procedures are written `lanes` at a time (the vault's connection
 * takes their calls one after another; the lanes only keep it busy).
 */
import * as db from '../../db';

export const SEARCH_BENCH_SURGEONS = 5;
export const SEARCH_BENCH_STEPS = 15;
const SPECIALTIES = 10;

/** The word of the query with hits in every group. */
export const SEARCH_BENCH_WORD = 'zephyr';
const MARK = (i: number) => (i % 50 === 0 ? ` ${SEARCH_BENCH_WORD}` : '');

async function writeProcedure(p: number): Promise<void> {
  const proc = `proc_${p}`;
  await db.createProcedure({ id: proc, subspecialtyId: `sub_${p % SPECIALTIES}`, name: `Procedure ${p}${MARK(p)}` });
  await db.upsertSharedContent(proc, {
    overview: `<p>Overview of <strong>procedure ${p}</strong>: exposure, reduction and fixation.</p>`,
    indications: '<ul><li>Displaced fracture</li><li>Failed conservative care</li></ul>',
    anatomy: '<p>Neurovascular structures at risk.</p>',
    general_notes: '',
    evidence: [{ id: p, title: `Outcomes paper ${p}${MARK(p)}`, authors: 'Smith J, Lee K', journal: 'JBJS', year: '2020', url: '', level: 'II', notes: '<p>Registry data</p>' }],
    video_links: [{ id: p, url: `https://video.example/${p}`, title: `Approach video ${p}${MARK(p)}` }],
  });
  for (let s = 0; s < SEARCH_BENCH_SURGEONS; s++) {
    const surg = `surg_${s}`;
    await db.upsertOverride(proc, surg, {
      setup: '<p>Supine with a <strong>bump</strong> under the hip.</p>',
      draping: 'Extremity drape',
      selected_position: 'Supine',
      operative_note: '<p>The patient was brought to the operating room. '.repeat(6) + '</p>',
      xray_preop_notes: 'AP and lateral views',
      xray_postop_notes: 'Check alignment',
      postop: { weightbearing: 'WBAT', DVT: 'Aspirin 81 mg twice daily', followup: '2 weeks' },
      pearls: [
        { type: 'pearl', text: '<p>Protect the <em>nerve</em> during exposure.</p>' },
        { type: 'pitfall', text: 'Avoid overdrilling the far cortex.' },
        { type: 'pearl', text: 'Confirm length before final fixation.' },
      ],
      custom_cpt: [
        { code: '27447', name: 'Custom code one' },
        { code: '27486', name: 'Custom code two' },
      ],
    });
    await db.upsertSteps(proc, surg, Array.from({ length: SEARCH_BENCH_STEPS }, (_, i) => `<p>Step ${i + 1}: <span style="color:red">expose</span> and protect the structures</p>`));
    for (let i = 0; i < 3; i++) await db.addImplant(proc, surg, { implant_name: `Implant ${i}`, size: `${i + 6}`, detail: 'Cemented' });
    for (let i = 0; i < 5; i++) await db.addInstrumentToProcedure(proc, surg, `Instrument ${(p + i) % 300}`, 'General');
  }
}

export async function writeSearchBenchLibrary(procedures: number, lanes = 1): Promise<void> {
  const media = Math.round((300 * procedures) / 1000);
  const notePages = Math.round((200 * procedures) / 1000);
  const sections = Math.max(2, Math.round((40 * procedures) / 1000));
  for (let s = 0; s < SPECIALTIES; s++) await db.createSubspecialty({ id: `sub_${s}`, name: `Specialty ${s}`, sortOrder: s });
  for (let s = 0; s < SEARCH_BENCH_SURGEONS; s++) {
    await db.createSurgeon({ id: `surg_${s}`, name: `Dr. Surgeon ${s}${MARK(s)}`, subspecialtyId: `sub_${s}` });
  }
  let next = 0;
  await Promise.all(
    Array.from({ length: Math.max(1, lanes) }, async () => {
      while (next < procedures) await writeProcedure(next++);
    }),
  );
  for (let m = 0; m < media; m++) {
    const context = ['technique_guide', 'postop_protocol', 'evidence', 'videos'][m % 4];
    const name = context === 'videos' ? `Clip ${m}${MARK(m)}.mp4` : `Document ${m}${MARK(m)}.pdf`;
    await db.addMedia({ procedureId: `proc_${m % procedures}`, filePath: `/media/${name}`, fileName: name, context });
  }
  for (let s = 0; s < sections; s++) {
    const type = s % 2 ? 'video' : 'evidence';
    await db.createCustomSection({ id: `cs_${s}`, name: `Section ${s}`, sortOrder: s, sectionType: type });
    if (type === 'evidence') {
      await db.saveCustomSectionContent(`cs_${s}`, {
        evidence: [{ id: 10_000 + s, title: `Review ${s}`, authors: 'Ng A', journal: 'Lancet', year: '', url: '', level: '', notes: '' }],
        notes: '<p>Section notes</p>',
      });
    } else {
      await db.saveVideoCustomSectionContent(`cs_${s}`, { videoLinks: [{ id: 10_000 + s, url: `https://video.example/s${s}`, title: `Section clip ${s}` }] });
    }
  }
  await db.createNoteSection({ id: 'ns_0', name: 'Notes' });
  for (let n = 0; n < notePages; n++) {
    await db.createNotePage({ id: `np_${n}`, sectionId: 'ns_0', title: `Page ${n}${MARK(n)}` });
    const content = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Call night handover list. '.repeat(10) }] }] };
    await db.updateNotePage(`np_${n}`, { content: JSON.stringify(content) });
  }
}

