import { beforeEach, describe, expect, it } from 'vitest';
import { catalogueContract } from '../repo/contract/catalogue.contract';
import { mediaContract } from '../repo/contract/media.contract';
import { preferencesContract } from '../repo/contract/preferences.contract';
import type { ContractTarget, Difference } from '../repo/contract/target';
import { CPT_CODES_BY_PROCEDURE } from '../../lib/cpt';
import { memoryRepositories as r, memoryVault, resetInMemoryVault } from './index';

// Every allowed difference applies to the browser-mode vault.
const target: ContractTarget = {
  name: 'browser mode',
  repo: r,
  reset: async () => resetInMemoryVault({ empty: true }),
  differs: (_d: Difference) => true,
};

catalogueContract(target);
preferencesContract(target);
mediaContract(target);

describe('browser-mode sample library', () => {
  beforeEach(() => resetInMemoryVault());

  it('holds the nine specialties and 145 procedures in their counts', async () => {
    const subs = await r.getSubspecialties();
    expect(subs.map((s) => [s.id, s.sort_order])).toEqual([
      ['arthroplasty', 1], ['spine', 2], ['shoulder', 3], ['sports', 4], ['trauma', 5],
      ['foot_ankle', 6], ['hand', 7], ['pediatric', 8], ['oncology', 9],
    ]);
    const procs = await r.getProcedures();
    expect(procs).toHaveLength(145);
    expect(new Set(procs.map((p) => p.id)).size).toBe(145);
    const counts = subs.map((s) => procs.filter((p) => p.subspecialty_id === s.id).length);
    expect(counts).toEqual([8, 11, 12, 12, 56, 13, 22, 7, 4]);
    for (const id of ['tka', 'tha', 'aclr']) expect(procs.some((p) => p.id === id)).toBe(true);
    expect(procs.find((p) => p.id === 'tka')?.subspecialty_name).toBe('Arthroplasty');
    expect(procs.every((p) => p.name.trim() !== '')).toBe(true);
  });

  it('uses the built-in procedure ids, so each sample procedure finds its CPT codes under its own id', async () => {
    const ids = (await r.getProcedures()).map((p) => p.id);
    expect(ids.filter((id) => !CPT_CODES_BY_PROCEDURE[id]?.length)).toEqual([]);
    expect([...ids].sort()).toEqual(Object.keys(CPT_CODES_BY_PROCEDURE).sort());
  });

  it('holds three surgeons and the sample content of Dr. Kestrin', async () => {
    expect((await r.getSurgeons()).map((s) => [s.id, s.name, s.role, s.subspecialty_ids, s.primary_specialty_id])).toEqual([
      ['dr_kestrin', 'Dr. Kestrin', 'surgeon', [], null],
      ['dr_faddon', 'Dr. Faddon', 'surgeon', [], null],
      ['dr_velmore', 'Dr. Velmore', 'surgeon', [], null],
    ]);
    const keys = [['tka', 'dr_kestrin'], ['aclr', 'dr_kestrin'], ['tha', 'dr_kestrin']] as const;
    const steps = await Promise.all(keys.map(([p, s]) => r.getSteps(p, s)));
    expect(steps.map((l) => l.length)).toEqual([13, 12, 12]);
    expect(steps.flat().filter((s) => s.is_critical === 1)).toHaveLength(16);
    const instruments = await Promise.all(keys.map(([p, s]) => r.getInstrumentsForProcedure(p, s)));
    expect(instruments.map((l) => l.length)).toEqual([6, 5, 4]);
    expect(instruments.flat().map((i) => i.id)).toEqual(Array.from({ length: 15 }, (_, i) => i + 1));
    const implants = await Promise.all(keys.map(([p, s]) => r.getImplants(p, s)));
    expect(implants.map((l) => l.length)).toEqual([2, 2, 4]);
    expect(implants.flat().map((i) => i.id)).toEqual(Array.from({ length: 8 }, (_, i) => i + 1));
    for (const p of ['tka', 'aclr', 'tha']) expect((await r.getSharedContent(p))?.overview).toBeTruthy();
    expect([...memoryVault().overrides.keys()].sort()).toEqual(['aclr__dr_kestrin', 'tha__dr_kestrin', 'tka__dr_faddon', 'tka__dr_kestrin']);
    expect((await r.getOverride('tka', 'dr_faddon'))?.postop).toMatchObject({ weightbearing: expect.any(String) });
  });

  it('starts over with the sample library after a reset, as after a reload', async () => {
    await r.deleteProcedure('tka');
    await r.setSetting('oe_email', 'x');
    resetInMemoryVault();
    expect((await r.getProcedures()).some((p) => p.id === 'tka')).toBe(true);
    expect(await r.getSetting('oe_email')).toBeNull();
  });

  it('deleting a specialty leaves the per-surgeon entries of its procedures', async () => {
    await r.deleteSubspecialty('arthroplasty');
    expect((await r.getProcedures()).some((p) => p.id === 'tka')).toBe(false);
    expect(await r.getSteps('tka', 'dr_kestrin')).toHaveLength(13);
    expect(await r.getOverride('tka', 'dr_kestrin')).not.toBeNull();
  });

  it('hands out copies, so editing a returned record changes nothing', async () => {
    const steps = await r.getSteps('tka', 'dr_kestrin');
    steps[0].step_text = 'changed';
    steps.pop();
    expect((await r.getSteps('tka', 'dr_kestrin'))[0].step_text).not.toBe('changed');
    expect(await r.getSteps('tka', 'dr_kestrin')).toHaveLength(13);
  });
});
