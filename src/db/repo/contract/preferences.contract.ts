/** Contract of the surgeon preferences, steps, case cart and implants repositories. */
import { beforeEach, describe, expect, it } from 'vitest';
import { seedCatalogue, TRICKY_TEXTS } from './catalogue.contract';
import type { ContractTarget } from './target';

export function preferencesContract(t: ContractTarget): void {
  const r = t.repo;

  describe(`surgeon preferences (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('round-trips a full preference row with its JSON fields parsed', async () => {
      const postop = { weightbearing: 'WBAT', DVT: 'Aspirin' };
      const pearls = [{ type: 'pearl' as const, text: TRICKY_TEXTS[0] }];
      const custom_cpt = [{ code: '27447', name: 'TKA' }];
      await r.upsertOverride('p_tka', 's_a', {
        setup: 'Supine',
        draping: 'Extremity',
        postop,
        pearls,
        custom_cpt,
        tourniquet: 1,
        txa_used: true,
        glove_size: '7.5',
        imaging_notes: 'AP/lat',
      });
      const got = await r.getOverride('p_tka', 's_a');
      expect(got).toMatchObject({ setup: 'Supine', draping: 'Extremity', postop, pearls, custom_cpt, glove_size: '7.5', imaging_notes: 'AP/lat' });
      if (!t.differs('rawOverrides')) {
        expect(got).toMatchObject({ tourniquet: 1, txa_used: 1, txa_predose: 0, music: '', procedure_id: 'p_tka', surgeon_id: 's_a' });
      }
      expect(await r.getOverride('p_tka', 's_b')).toBeNull();
    });

    it('stores flags as 0/1 and a custom CPT text as an empty list', async () => {
      if (t.differs('rawOverrides')) return;
      const cases: Array<[unknown, number]> = [
        ['yes', 1],
        [0, 0],
        ['', 0],
        [true, 1],
      ];
      for (const [given, stored] of cases) {
        await r.upsertOverride('p_tka', 's_a', { tourniquet: given, custom_cpt: '27447' });
        const got = await r.getOverride('p_tka', 's_a');
        expect(got?.tourniquet).toBe(stored);
        expect(got?.custom_cpt).toEqual([]);
      }
    });

    it('takes each JSON field as a value, as its JSON text or as null, and reads it back as the value', async () => {
      const values = {
        postop: { weightbearing: 'WBAT', notes: 'Call "Dr. O\'Brien"' },
        pearls: [{ type: 'pitfall', text: 'Protect the MCL' }],
        custom_cpt: [{ code: '27447', name: 'TKA' }],
      } as const;
      const empty = { postop: {}, pearls: [], custom_cpt: [] };
      for (const field of ['postop', 'pearls', 'custom_cpt'] as const) {
        const forms: Array<[string, unknown, unknown]> = [
          ['value', values[field], values[field]],
          ['JSON text', JSON.stringify(values[field]), values[field]],
          ['null', null, empty[field]],
          ['empty text', '', empty[field]],
        ];
        for (const [form, given, expected] of forms) {
          await r.upsertOverride('p_tka', 's_a', { setup: 'S', [field]: given });
          const got = await r.getOverride('p_tka', 's_a');
          expect(got?.[field], `${field} as ${form}`).toEqual(expected);
          expect(got?.setup, `${field} as ${form}`).toBe('S');
        }
      }
      // The three together as texts, the way a merged template row carries them.
      await r.upsertOverride('p_tka', 's_b', {
        postop: JSON.stringify(values.postop),
        pearls: JSON.stringify(values.pearls),
        custom_cpt: JSON.stringify(values.custom_cpt),
      });
      expect(await r.getOverride('p_tka', 's_b')).toMatchObject(values);
      expect((await r.getAllOverridesForSearch()).find((o) => o.surgeon_id === 's_b')).toMatchObject(values);
    });

    it('refuses a post-op plan or pearls text that is not JSON of the right shape, and keeps the row', async () => {
      await r.upsertOverride('p_tka', 's_a', { setup: 'Kept', pearls: [{ type: 'pearl', text: 'kept' }] });
      const refused: Array<[object, RegExp]> = [
        [{ postop: '{"PT": ' }, /post-op plan is neither a value nor valid JSON text/],
        [{ postop: '["a"]' }, /post-op plan must be an object/],
        [{ pearls: 'pearl one' }, /pearls and pitfalls is neither a value nor valid JSON text/],
        [{ pearls: '{"text": "x"}' }, /pearls and pitfalls must be a list/],
      ];
      for (const [fields, message] of refused) {
        await expect(r.upsertOverride('p_tka', 's_a', fields), JSON.stringify(fields)).rejects.toThrow(message);
        expect(await r.getOverride('p_tka', 's_a')).toMatchObject({ setup: 'Kept', pearls: [{ text: 'kept' }] });
      }
    });

    it('a save of one field resets the others in the vault', async () => {
      await r.upsertOverride('p_tka', 's_a', { setup: 'A', draping: 'B', pearls: [{ type: 'pitfall', text: 'x' }] });
      await r.upsertOverride('p_tka', 's_a', { setup: 'C' });
      const got = await r.getOverride('p_tka', 's_a');
      expect(got?.setup).toBe('C');
      if (t.differs('mergingWrites')) expect(got).toMatchObject({ draping: 'B' });
      else expect(got).toMatchObject({ draping: '', pearls: [], postop: {} });
    });

    it('lists the surgeons with content: preferences that count, then steps', async () => {
      await r.createSurgeon({ id: 's_c', name: 'Dr. Cole' });
      await r.upsertOverride('p_tka', 's_b', { postop: { PT: 'POD1' } });
      await r.upsertOverride('p_tka', 's_a', { music: 'Jazz' });
      await r.upsertSteps('p_tka', 's_c', ['One step']);
      await r.upsertSteps('p_tka', 's_a', ['Also steps']);
      const ids = await r.getSurgeonIdsWithContent('p_tka');
      if (t.differs('rawOverrides')) expect(ids.sort()).toEqual(['s_a', 's_b', 's_c']);
      else expect(ids).toEqual(['s_a', 's_c']);
      const all = await r.getAllOverridesForProcedure('p_tka');
      expect(all.map((o) => o.surgeon_id).sort()).toEqual(['s_a', 's_b']);
      const search = await r.getAllOverridesForSearch();
      expect(search.find((o) => o.surgeon_id === 's_b')).toMatchObject({ procedure_id: 'p_tka', postop: { PT: 'POD1' }, pearls: [], setup: '' });
    });
  });

  describe(`steps (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('stores bare texts with defaults and records as given, numbered in order', async () => {
      await r.upsertSteps('p_tka', 's_a', [
        'Incision',
        { step_text: TRICKY_TEXTS[2], is_critical: 1, comment: 'careful', is_highlighted: 1 },
      ]);
      const steps = await r.getSteps('p_tka', 's_a');
      expect(steps.map(({ step_number, step_text, is_critical, comment, is_highlighted }) => ({ step_number, step_text, is_critical, comment, is_highlighted }))).toEqual([
        { step_number: 1, step_text: 'Incision', is_critical: 0, comment: '', is_highlighted: 0 },
        { step_number: 2, step_text: TRICKY_TEXTS[2], is_critical: 1, comment: 'careful', is_highlighted: 1 },
      ]);
    });

    it('round-trips 200 steps in order and replaces them on the next save', async () => {
      const many = Array.from({ length: 200 }, (_, i) => ({ step_text: `Step ${i + 1}`, is_critical: i % 7 === 0 ? 1 : 0 }));
      await r.upsertSteps('p_tka', 's_a', many);
      const steps = await r.getSteps('p_tka', 's_a');
      expect(steps.map((s) => s.step_number)).toEqual(many.map((_, i) => i + 1));
      expect(steps.map((s) => s.step_text)).toEqual(many.map((s) => s.step_text));
      expect(steps.filter((s) => s.is_critical === 1)).toHaveLength(29);
      await r.upsertSteps('p_tka', 's_a', ['Only one']);
      expect((await r.getSteps('p_tka', 's_a')).map((s) => s.step_text)).toEqual(['Only one']);
      await r.upsertSteps('p_tka', 's_a', []);
      expect(await r.getSteps('p_tka', 's_a')).toEqual([]);
    });

    it('a refused save keeps the old steps', async () => {
      await r.upsertSteps('p_tka', 's_a', ['Keep me', 'And me']);
      const refused: unknown[][] = [
        [['Fine', { is_critical: 1 }]],
        [['Fine', null]],
        [[{ step_text: 'x', comment: 42 }]],
      ];
      for (const [steps] of refused) {
        await expect(r.upsertSteps('p_tka', 's_a', steps as never)).rejects.toThrow(/step/i);
        expect((await r.getSteps('p_tka', 's_a')).map((s) => s.step_text)).toEqual(['Keep me', 'And me']);
      }
    });

    it('lists every surgeon\u2019s steps of a procedure by surgeon, then number', async () => {
      await r.upsertSteps('p_tka', 's_b', ['b1', 'b2']);
      await r.upsertSteps('p_tka', 's_a', ['a1']);
      await r.upsertSteps('p_tha', 's_a', ['hip']);
      const all = await r.getAllStepsForProcedure('p_tka');
      const got = all.map((s) => `${s.surgeon_id}:${s.step_number}:${s.step_text}`);
      if (t.differs('unsorted')) expect(got.sort()).toEqual(['s_a:1:a1', 's_b:1:b1', 's_b:2:b2']);
      else expect(got).toEqual(['s_a:1:a1', 's_b:1:b1', 's_b:2:b2']);
      const search = await r.getAllSteps();
      expect(search).toHaveLength(4);
      expect(search.find((s) => s.procedure_id === 'p_tha')).toMatchObject({ surgeon_id: 's_a', step_number: 1, step_text: 'hip', is_critical: 0 });
    });
  });

  describe(`case cart and implants (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('adds, renames and removes case-cart entries', async () => {
      await r.addInstrumentToProcedure('p_tka', 's_a', 'Oscillating saw', 'Power');
      await r.addInstrumentToProcedure('p_tka', 's_a', TRICKY_TEXTS[1]);
      const cart = await r.getInstrumentsForProcedure('p_tka', 's_a');
      expect(cart.map((i) => [i.name, i.category, i.is_custom])).toEqual([
        ['Oscillating saw', 'Power', 1],
        [TRICKY_TEXTS[1], '', 1],
      ]);
      await r.updateInstrumentInProcedure(cart[0].id, { name: 'Sagittal saw', ...({ is_custom: 0 } as object) });
      await r.deleteInstrumentFromProcedure('p_tka', 's_a', cart[1].id);
      const after = await r.getInstrumentsForProcedure('p_tka', 's_a');
      expect(after.map((i) => [i.name, i.is_custom])).toEqual([['Sagittal saw', 1]]);
    });

    it('shares one library row per exact name across case carts', async () => {
      if (t.differs('noInstrumentLibrary')) return;
      await r.addInstrumentToProcedure('p_tka', 's_a', 'Retractor', 'Retraction');
      await r.addInstrumentToProcedure('p_tha', 's_b', 'Retractor', 'ignored');
      await r.addInstrumentToProcedure('p_tka', 's_a', 'Retractor');
      await r.addInstrumentToProcedure('p_tka', 's_a', 'retractor');
      const a = await r.getInstrumentsForProcedure('p_tka', 's_a');
      const b = await r.getInstrumentsForProcedure('p_tha', 's_b');
      expect(a.map((i) => i.name)).toEqual(['Retractor', 'retractor']);
      expect(b[0]).toMatchObject({ id: a[0].id, category: 'Retraction' });
      await r.updateInstrumentInProcedure(a[0].id, { name: 'Hohmann retractor' });
      expect((await r.getInstrumentsForProcedure('p_tha', 's_b'))[0].name).toBe('Hohmann retractor');
      await r.deleteInstrumentFromProcedure('p_tka', 's_a', a[0].id);
      expect(await r.getInstrumentsForProcedure('p_tha', 's_b')).toHaveLength(1);
      const all = await r.getAllInstrumentsForSearch();
      expect(all).toHaveLength(2);
      expect(await r.getAllInstrumentsForProcedure('p_tka')).toEqual([
        { name: 'retractor', category: '', is_custom: 1, surgeon_id: 's_a', sort_order: 0 },
      ]);
    });

    it('adds, updates one field of, and deletes implants', async () => {
      await r.addImplant('p_tka', 's_a', { implant_name: 'Femoral component', size: '5', detail: 'Cemented' });
      await r.addImplant('p_tka', 's_a', { implant_name: TRICKY_TEXTS[3] });
      await r.addImplant('p_tka', 's_b', { implant_name: 'Other', size: '1', detail: '' });
      const list = await r.getImplants('p_tka', 's_a');
      expect(list.map((i) => [i.implant_name, i.size, i.detail])).toEqual([
        ['Femoral component', '5', 'Cemented'],
        [TRICKY_TEXTS[3], null, null],
      ]);
      expect(new Set(list.map((i) => i.id)).size).toBe(2);
      await r.updateImplant(list[0].id, { size: '6' });
      await r.deleteImplant(list[1].id);
      expect((await r.getImplants('p_tka', 's_a')).map((i) => [i.implant_name, i.size, i.detail])).toEqual([['Femoral component', '6', 'Cemented']]);
      const all = await r.getAllImplantsForProcedure('p_tka');
      expect(all.map((i) => i.surgeon_id).sort()).toEqual(['s_a', 's_b']);
      expect(await r.getAllImplantsForSearch()).toHaveLength(2);
      await expect(r.addImplant('p_tka', 's_a', {} as never)).rejects.toThrow(/name/);
    });
  });
}
