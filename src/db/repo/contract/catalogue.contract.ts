/** Contract of the specialties, procedures, surgeons and shared-content repositories. */
import { beforeEach, describe, expect, it } from 'vitest';
import type { ContractTarget } from './target';

/** Texts that must be stored and read back byte for byte. */
export const TRICKY_TEXTS = [
  "O'Brien's \"floating\" knee",
  "'; DROP TABLE procedures; --",
  'Robert"); DELETE FROM surgeons WHERE ("1"="1',
  'Ménisque — 半月板 🦴',
  '?, ?, ?) -- placeholders',
];

export async function seedCatalogue(t: ContractTarget): Promise<void> {
  const r = t.repo;
  await r.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 2 });
  await r.createSubspecialty({ id: 'hip', name: 'Hip', sortOrder: 1 });
  await r.createProcedure({ id: 'p_tka', subspecialtyId: 'knee', name: 'Total Knee', cptCodes: ['27447'] });
  await r.createProcedure({ id: 'p_uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await r.createProcedure({ id: 'p_tha', subspecialtyId: 'hip', name: 'Total Hip' });
  await r.createSurgeon({ id: 's_a', name: 'Dr. Arden', subspecialtyId: 'knee' });
  await r.createSurgeon({ id: 's_b', name: 'Dr. Brisk' });
}

export function catalogueContract(t: ContractTarget): void {
  const r = t.repo;

  describe(`specialties and procedures (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('lists procedures with their specialty name, in specialty order then procedure order', async () => {
      await r.batchUpdateProcedureSortOrder([
        { id: 'p_tka', sortOrder: 20 },
        { id: 'p_uka', sortOrder: 10 },
      ]);
      const procs = await r.getProcedures();
      expect(procs.find((p) => p.id === 'p_tka')).toMatchObject({ subspecialty_name: 'Knee', cpt_codes: '["27447"]' });
      expect(procs.find((p) => p.id === 'p_uka')?.cpt_codes).toBe('[]');
      const ids = procs.map((p) => p.id);
      if (t.differs('unsorted')) expect(ids).toEqual(['p_tka', 'p_uka', 'p_tha']);
      else expect(ids).toEqual(['p_tha', 'p_uka', 'p_tka']);
      const subs = (await r.getSubspecialties()).map((s) => s.id);
      expect(subs).toEqual(t.differs('unsorted') ? ['knee', 'hip'] : ['hip', 'knee']);
    });

    it('reads one procedure as the list shows it, or null', async () => {
      const listed = (await r.getProcedures()).find((p) => p.id === 'p_tka');
      expect(await r.getProcedure('p_tka')).toEqual(listed);
      expect(await r.getProcedure('p_none')).toBeNull();
      expect(await r.getProcedure(TRICKY_TEXTS[1])).toBeNull();
    });

    it('a batch of sort orders gives a twice-listed id its last one and ignores unknown ids', async () => {
      await r.batchUpdateProcedureSortOrder([
        { id: 'p_uka', sortOrder: 10 },
        { id: 'p_tka', sortOrder: 30 },
        { id: 'p_gone', sortOrder: 5 },
        { id: TRICKY_TEXTS[1], sortOrder: 1 },
        { id: 'p_tka', sortOrder: 5 },
      ]);
      const procs = await r.getProcedures();
      expect(procs.map((p) => p.id).sort()).toEqual(['p_tha', 'p_tka', 'p_uka']);
      if (!t.differs('noSortOrders')) {
        expect(procs.map((p) => [p.id, p.sort_order])).toEqual([
          ['p_tha', 0],
          ['p_tka', 5],
          ['p_uka', 10],
        ]);
        await expect(r.batchUpdateProcedureSortOrder([{ id: 'p_tka', sortOrder: Number.NaN }])).rejects.toThrow(
          'Every procedure in the new order needs an id and a numeric sort order.',
        );
      }
    });

    it('renames, sets the body part and moves procedures', async () => {
      await r.renameSubspecialty('knee', 'Knee & Leg');
      await r.renameProcedure('p_tka', 'TKA');
      await r.updateProcedureBodyPart('p_tka', 'Distal Femur');
      await r.createSubspecialty({ id: 'empty', name: 'Empty', sortOrder: 3 });
      await r.moveProcedureToSubspecialty('p_tka', 'empty');
      await r.batchUpdateProcedureSortOrder([{ id: 'p_tha', sortOrder: 35 }]);
      await r.moveProcedureToSubspecialty('p_uka', 'hip');
      const procs = await r.getProcedures();
      const tka = procs.find((p) => p.id === 'p_tka');
      const uka = procs.find((p) => p.id === 'p_uka');
      expect(tka).toMatchObject({ name: 'TKA', body_part: 'Distal Femur', subspecialty_id: 'empty' });
      expect(uka?.subspecialty_id).toBe('hip');
      expect((await r.getSubspecialties()).find((s) => s.id === 'knee')?.name).toBe('Knee & Leg');
      if (!t.differs('noSortOrders')) {
        expect(tka?.sort_order).toBe(10);
        expect(uka?.sort_order).toBe(45);
        expect(tka?.subspecialty_name).toBe('Empty');
      }
    });

    it('refuses a second specialty or procedure with an id in use', async () => {
      await expect(r.createSubspecialty({ id: 'knee', name: 'Again', sortOrder: 0 })).rejects.toBeTruthy();
      await expect(r.createProcedure({ id: 'p_tka', subspecialtyId: 'hip', name: 'Again' })).rejects.toBeTruthy();
      expect((await r.getProcedures()).filter((p) => p.id === 'p_tka')).toHaveLength(1);
    });

    it('deleting a specialty removes its procedures and clears the surgeons\u2019 references first', async () => {
      await r.setPrimarySurgeonSpecialty('s_a', 'knee');
      await r.setSurgeonSubspecialties('s_b', ['knee', 'hip']);
      await r.upsertSteps('p_tka', 's_a', ['Incision']);
      await r.deleteSubspecialty('knee');
      expect((await r.getSubspecialties()).map((s) => s.id)).toEqual(['hip']);
      expect((await r.getProcedures()).map((p) => p.id)).toEqual(['p_tha']);
      const surgeons = await r.getSurgeons();
      expect(surgeons.map((s) => s.id).sort()).toEqual(['s_a', 's_b']);
      const a = surgeons.find((s) => s.id === 's_a');
      const b = surgeons.find((s) => s.id === 's_b');
      if (t.differs('noCascades')) {
        expect(await r.getSteps('p_tka', 's_a')).toHaveLength(1);
      } else {
        expect(a).toMatchObject({ primary_specialty_id: null, subspecialty_id: null, subspecialty_ids: [] });
        expect(b?.subspecialty_ids).toEqual(['hip']);
        expect(await r.getSteps('p_tka', 's_a')).toEqual([]);
      }
    });

    it('stores names with quotes and SQL text verbatim', async () => {
      for (const [i, text] of TRICKY_TEXTS.entries()) {
        await r.createSubspecialty({ id: `sub'${i}`, name: text, sortOrder: 10 + i });
        await r.createProcedure({ id: `proc'${i}`, subspecialtyId: `sub'${i}`, name: text });
        await r.createSurgeon({ id: `surg'${i}`, name: text });
      }
      const procs = await r.getProcedures();
      const surgeons = await r.getSurgeons();
      for (const [i, text] of TRICKY_TEXTS.entries()) {
        expect(procs.find((p) => p.id === `proc'${i}`)).toMatchObject({ name: text, subspecialty_name: text });
        expect(surgeons.find((s) => s.id === `surg'${i}`)?.name).toBe(text);
      }
      expect(procs).toHaveLength(3 + TRICKY_TEXTS.length);
    });

    it('stores an empty or blank name as given, on create and on rename', async () => {
      // A template may carry a specialty without a name; the screens trim and skip blanks themselves.
      await r.createCustomSection({ id: 'cs_x', name: 'X' });
      const subName = async (id: string) => (await r.getSubspecialties()).find((s) => s.id === id)?.name;
      const procName = async (id: string) => (await r.getProcedures()).find((p) => p.id === id)?.name;
      const surgeonName = async (id: string) => (await r.getSurgeons()).find((s) => s.id === id)?.name;
      const sectionName = async (id: string) => (await r.getCustomSections()).find((s) => s.id === id)?.name;
      const cases: Array<[string, string, (name: string) => Promise<unknown>, () => Promise<string | undefined>]> = [
        ['new specialty', '', (name) => r.createSubspecialty({ id: 'sub_blank', name, sortOrder: 9 }), () => subName('sub_blank')],
        ['renamed specialty', '  ', (name) => r.renameSubspecialty('hip', name), () => subName('hip')],
        ['new procedure', '', (name) => r.createProcedure({ id: 'p_blank', subspecialtyId: 'knee', name }), () => procName('p_blank')],
        ['renamed procedure', '', (name) => r.renameProcedure('p_tha', name), () => procName('p_tha')],
        ['new surgeon', '', (name) => r.createSurgeon({ id: 's_blank', name }), () => surgeonName('s_blank')],
        ['renamed surgeon', ' ', (name) => r.updateSurgeon('s_b', { name }), () => surgeonName('s_b')],
        ['new section', '', (name) => r.createCustomSection({ id: 'cs_blank', name }), () => sectionName('cs_blank')],
        ['renamed section', '\t', (name) => r.renameCustomSection('cs_x', name), () => sectionName('cs_x')],
        ['new instrument', '', (name) => r.addInstrumentToProcedure('p_tka', 's_a', name), async () => (await r.getInstrumentsForProcedure('p_tka', 's_a'))[0]?.name],
      ];
      for (const [what, name, write, read] of cases) {
        await write(name);
        expect(await read(), what).toBe(name);
      }
      expect((await r.getProcedures()).find((p) => p.id === 'p_blank')?.subspecialty_name).toBe('Knee');
    });
  });

  describe(`surgeons (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('keeps the creation specialty in both places and orders by name in binary order', async () => {
      await r.createSurgeon({ id: 's_c', name: 'adams' });
      const surgeons = await r.getSurgeons();
      expect(surgeons.find((s) => s.id === 's_a')).toMatchObject({
        role: 'surgeon',
        subspecialty_ids: ['knee'],
        primary_specialty_id: null,
      });
      if (!t.differs('unsorted')) expect(surgeons.map((s) => s.name)).toEqual(['Dr. Arden', 'Dr. Brisk', 'adams']);
      expect(surgeons.find((s) => s.id === 's_a')?.subspecialty_id).toBe('knee');
    });

    it('updates only the columns of the fixed list', async () => {
      await r.updateSurgeon('s_a', { name: 'Dr. Arden-Lee', photo_path: '/p.png', ...({ id: 'hijack', bogus: 1 } as object) });
      await r.updateSurgeon('s_b', {});
      const surgeons = await r.getSurgeons();
      expect(surgeons.find((s) => s.id === 's_a')).toMatchObject({ name: 'Dr. Arden-Lee', photo_path: '/p.png' });
      expect(surgeons.find((s) => s.id === 's_b')?.name).toBe('Dr. Brisk');
      expect(surgeons.some((s) => s.id === 'hijack')).toBe(false);
    });

    it('replaces the specialty list and the primary specialty', async () => {
      const cases: Array<[string[], string[]]> = [
        [['hip', 'knee', 'hip'], ['hip', 'knee']],
        [[], []],
      ];
      for (const [given, stored] of cases) {
        await r.setSurgeonSubspecialties('s_a', given);
        expect((await r.getSurgeons()).find((s) => s.id === 's_a')?.subspecialty_ids).toEqual(stored);
      }
      await r.setPrimarySurgeonSpecialty('s_a', 'hip');
      expect((await r.getSurgeons()).find((s) => s.id === 's_a')?.primary_specialty_id).toBe('hip');
      await r.setPrimarySurgeonSpecialty('s_a', '');
      expect((await r.getSurgeons()).find((s) => s.id === 's_a')?.primary_specialty_id).toBeNull();
    });

    it('deleting a surgeon removes their per-procedure data and nobody else\u2019s', async () => {
      await r.createSurgeon({ id: 's_a2', name: 'Dr. Arden Junior' });
      for (const s of ['s_a', 's_a2']) {
        await r.upsertOverride('p_tka', s, { setup: `setup of ${s}` });
        await r.upsertSteps('p_tka', s, [`step of ${s}`]);
        await r.addInstrumentToProcedure('p_tka', s, `retractor of ${s}`);
        await r.addImplant('p_tka', s, { implant_name: `stem of ${s}` });
      }
      // "s_a" is a prefix of "s_a2": only the exact surgeon's data may go.
      await r.deleteSurgeon('s_a');
      expect((await r.getSurgeons()).map((s) => s.id).sort()).toEqual(['s_a2', 's_b']);
      expect(await r.getOverride('p_tka', 's_a')).toBeNull();
      expect(await r.getSteps('p_tka', 's_a')).toEqual([]);
      expect(await r.getInstrumentsForProcedure('p_tka', 's_a')).toEqual([]);
      expect(await r.getImplants('p_tka', 's_a')).toEqual([]);
      expect((await r.getOverride('p_tka', 's_a2'))?.setup).toBe('setup of s_a2');
      expect(await r.getSteps('p_tka', 's_a2')).toHaveLength(1);
      expect(await r.getInstrumentsForProcedure('p_tka', 's_a2')).toHaveLength(1);
      expect(await r.getImplants('p_tka', 's_a2')).toHaveLength(1);
    });
  });

  describe(`shared content (${t.name})`, () => {
    const evidence = [
      { id: 1700000000001, title: 'Alignment in TKA', authors: 'Ng, Ode', journal: "J 'Arthro'", year: '2021', url: '', level: 'RCT', notes: '<p>x</p>' },
    ];
    const links = [{ id: 1700000000002, url: 'https://example.org/v?a=1&b=2', title: '' }];

    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('reads null for a procedure without content and round-trips every field', async () => {
      expect(await r.getSharedContent('p_tka')).toBeNull();
      expect(await r.getSharedContentFull('p_tka')).toBeNull();
      await r.upsertSharedContent('p_tka', {
        overview: TRICKY_TEXTS[1],
        indications: 'OA',
        contraindications: 'Infection',
        anatomy: 'MCL',
        general_notes: 'TXA',
        evidence,
        evidence_notes: 'notes',
        video_links: links,
      });
      const got = await r.getSharedContent('p_tka');
      expect(got).toMatchObject({
        overview: TRICKY_TEXTS[1],
        indications: 'OA',
        contraindications: 'Infection',
        anatomy: 'MCL',
        general_notes: 'TXA',
        evidence_notes: 'notes',
        evidence,
        video_links: links,
      });
    });

    it('a save of one field replaces the whole row in the vault', async () => {
      await r.upsertSharedContent('p_tka', { overview: 'old', anatomy: 'kept?', evidence });
      await r.upsertSharedContent('p_tka', { overview: 'new' });
      const got = await r.getSharedContentFull('p_tka');
      expect(got?.overview).toBe('new');
      if (t.differs('mergingWrites')) {
        expect(got).toMatchObject({ anatomy: 'kept?', evidence });
      } else {
        expect(got).toMatchObject({ anatomy: '', indications: '', evidence: [], video_links: [], evidence_notes: '' });
      }
    });

    it('refuses lists that are not lists, and keeps the stored row', async () => {
      await r.upsertSharedContent('p_tka', { overview: 'kept', evidence });
      await expect(r.upsertSharedContent('p_tka', { overview: 'lost', evidence: 'oops' as never })).rejects.toThrow(/list/);
      expect((await r.getSharedContent('p_tka'))?.overview).toBe('kept');
    });

    it('lists the evidence and video libraries and the shared texts', async () => {
      await r.upsertSharedContent('p_tka', { overview: 'o', evidence, video_links: links, evidence_notes: 'n' });
      await r.upsertSharedContent('p_tha', { overview: 'h' });
      const lib = await r.getAllEvidenceLibrary();
      const row = lib.find((x) => x.procedure_id === 'p_tka');
      expect(row).toMatchObject({ evidence, evidence_notes: 'n' });
      expect(lib.find((x) => x.procedure_id === 'p_tha')).toMatchObject({ evidence: [], evidence_notes: '' });
      const videos = await r.getAllVideoLibrary();
      expect(videos.find((x) => x.procedure_id === 'p_tka')?.video_links).toEqual(links);
      if (t.differs('unjoinedLibrary')) expect(row).toMatchObject({ procedure_name: null, subspecialty_id: null });
      else expect(row).toMatchObject({ procedure_name: 'Total Knee', subspecialty_id: 'knee' });
      const texts = await r.getAllProcedureShared();
      expect(texts.find((x) => x.procedure_id === 'p_tha')).toMatchObject({ overview: 'h', anatomy: '' });
    });
  });
}
