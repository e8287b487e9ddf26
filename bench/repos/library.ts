/**
 * The large bench library: 1,000 procedures, 20 surgeons and full
 * per-surgeon content for 2,000 procedure–surgeon pairs, written through the
 * repositories of the open vault (encrypted when a vault key is set).
 */
import * as db from '../../src/db';

export const PROCEDURES = 1000;
export const SURGEONS = 20;
export const SPECIALTIES = 10;
export const STEPS_PER_PAIR = 15;

export async function buildLibrary(repos: Pick<typeof db, 'createSubspecialty' | 'createProcedure' | 'upsertSharedContent' | 'createSurgeon' | 'upsertOverride' | 'upsertSteps' | 'addInstrumentToProcedure' | 'addImplant'> = db): Promise<void> {
  for (let s = 0; s < SPECIALTIES; s++) await repos.createSubspecialty({ id: `sub_${s}`, name: `Specialty ${s}`, sortOrder: s });
  for (let p = 0; p < PROCEDURES; p++) {
    await repos.createProcedure({ id: `proc_${p}`, subspecialtyId: `sub_${p % SPECIALTIES}`, name: `Procedure ${p}`, cptCodes: ['27447'] });
    await repos.upsertSharedContent(`proc_${p}`, {
      overview: `Overview of procedure ${p}. `.repeat(8),
      indications: 'Indications text',
      anatomy: 'Anatomy text',
      evidence: [{ id: p, title: `Paper ${p}`, authors: 'A, B', journal: 'J', year: '2020', url: '', level: 'RCT', notes: '' }],
    });
  }
  for (let s = 0; s < SURGEONS; s++) await repos.createSurgeon({ id: `surg_${s}`, name: `Dr. Surgeon ${s}`, subspecialtyId: `sub_${s % SPECIALTIES}` });
  // Two surgeons per procedure: 2,000 pairs with preferences, steps, a case cart and implants.
  for (let p = 0; p < PROCEDURES; p++) {
    for (const s of [p % SURGEONS, (p + 7) % SURGEONS]) {
      const proc = `proc_${p}`;
      const surg = `surg_${s}`;
      await repos.upsertOverride(proc, surg, {
        setup: 'Supine, tourniquet, lateral post.',
        draping: 'Extremity drape.',
        operative_note: 'Operative note text. '.repeat(10),
        postop: { weightbearing: 'WBAT', DVT: 'Aspirin' },
        pearls: [{ type: 'pearl', text: 'Check tracking.' }],
        glove_size: '7.5',
        tourniquet: 1,
      });
      await repos.upsertSteps(proc, surg, Array.from({ length: STEPS_PER_PAIR }, (_, i) => ({ step_text: `Step ${i + 1} of ${proc}`, is_critical: i % 4 === 0 ? 1 : 0 })));
      for (let i = 0; i < 4; i++) await repos.addInstrumentToProcedure(proc, surg, `Instrument ${(p + i) % 300}`, 'General');
      for (let i = 0; i < 3; i++) await repos.addImplant(proc, surg, { implant_name: `Implant ${i}`, size: `${i + 1}`, detail: 'Detail' });
    }
  }
}
