// The sample case on a real vault (selvane-bridge-host): the panel on the
// tour's last page loads it through the template import, the sidebar's lists
// are reloaded, a second load is not offered, matching rows are reused, a
// failure leaves the button working, and deleting the sample keeps the flag
// and takes its own surgeon and specialty along when nothing else uses them.
import '../../ui/testing/editorDom';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { buildProcedureTemplate, surgeonNameMap } from '../../transfer/templates';
import { byRole, byText, click, mount, unmountAll } from '../../ui/testing/dom';
import { SAMPLE_LOADED_KEY, SAMPLE_PERSONAL_ONLY, isSampleLoaded, loadSampleCase } from './sampleCase';
import { SampleCasePanel } from './SampleCasePanel';
import { SAMPLE_BESIDE_NAME, SAMPLE_PROCEDURE_ID } from './sampleCaseTemplate';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const DONE_TEXT = 'Sample procedure added — Total Knee Arthroplasty with Dr. Hollis. Check the sidebar.';
let serial = 0;
const realRefresh = useStore.getState().refreshCatalog;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  await db.initDB({ kind: 'personal', userId: `acct-sample-${++serial}` });
  db.setVaultPassphrase('device-secret');
});
afterEach(() => {
  useStore.setState({ refreshCatalog: realRefresh });
  unmountAll();
  vi.restoreAllMocks();
});

/** Presses the panel's button and waits for the load to settle. */
async function pressLoad(): Promise<void> {
  const button = byRole('button', 'Load Sample Procedure') as HTMLButtonElement;
  click(button);
  expect(button.textContent).toBe('Loading…');
  expect(button.disabled).toBe(true);
  await vi.waitFor(
    async () => {
      await act(async () => await new Promise((r) => setTimeout(r, 20)));
      expect(document.querySelector('.tour-sample-button')?.textContent ?? 'settled').not.toBe('Loading…');
    },
    { timeout: 10000, interval: 20 },
  );
}

async function sampleInVault() {
  const [procedures, subspecialties, surgeons] = await Promise.all([db.getProcedures(), db.getSubspecialties(), db.getSurgeons()]);
  const tka = procedures.find((p) => p.id === SAMPLE_PROCEDURE_ID);
  return { procedures, subspecialties, surgeons, record: tka ? await buildProcedureTemplate(tka, subspecialties, surgeonNameMap(surgeons)) : null };
}

describe('the sample case', () => {
  it('loads the whole example into an empty vault and the sidebar lists show it', async () => {
    mount(<SampleCasePanel />);
    expect(byText('New here? Load a sample case to explore')).toBeTruthy();
    await pressLoad();
    expect(byText(DONE_TEXT)).toBeTruthy();
    expect(localStorage.getItem(SAMPLE_LOADED_KEY)).toBe('true');

    const { subspecialties, surgeons, record } = await sampleInVault();
    // A specialty new to the vault gets an id of its own; the name is the sample's.
    expect(subspecialties.map((s) => s.name)).toEqual(['Arthroplasty']);
    const specialtyId = subspecialties[0].id;
    // A new surgeon's id is made from the name, as for any imported template.
    expect(surgeons.map((s) => [s.id, s.name])).toEqual([['dr_dr_hollis', 'Dr. Hollis']]);
    expect(record).toMatchObject({ id: SAMPLE_PROCEDURE_ID, name: 'Total Knee Arthroplasty', subspecialty_id: specialtyId, media: [] });
    expect(record!.shared_content).toMatchObject({ indications: expect.stringMatching(/^End-stage knee osteoarthritis/), anatomy: expect.stringContaining('Peroneal nerve') });
    const [hollis] = record!.surgeon_data;
    expect(hollis.override).toMatchObject({
      setup: expect.stringMatching(/^Supine on standard table/),
      selected_position: 'Supine',
      tourniquet: 1,
      postop: { weightbearing: 'WBAT immediately', brace: 'None', PT: 'POD 1', DVT: 'Aspirin 325mg x6 weeks', followup: '2 wks, 6 wks, 6 mo, 1 yr' },
    });
    expect((hollis.override!.pearls as { type: string }[]).map((p) => p.type)).toEqual(['pearl', 'pearl', 'pitfall', 'pitfall']);
    expect(hollis.steps).toHaveLength(13);
    expect(hollis.steps.filter((s) => s.is_critical).map((s) => s.step_number)).toEqual([5, 7, 8, 10, 12]);
    expect(hollis.instruments.map((i) => [i.name, i.category])).toEqual([
      ['Standard TKA Tray', 'instrument_set'],
      ['Oscillating Saw', 'power'],
      ['Pulse Lavage', 'irrigation'],
      ['Stryker Triathlon PS System', 'implant_system'],
      ['Gap Balancer', 'alignment'],
      ['Tibial Alignment Rod', 'alignment'],
    ]);
    expect(hollis.implants.map((i) => [i.implant_name, i.size, i.detail])).toEqual([
      ['Stryker Triathlon PS', 'Femur 6, Tibia 6', 'CC liner 10mm'],
      ['Patellar Button', '29mm', 'Cemented, symmetric'],
    ]);

    const s = useStore.getState();
    expect([s.subspecialties.map((x) => x.id), s.procedures.map((x) => x.id), s.surgeons.map((x) => x.id)]).toEqual([[specialtyId], [SAMPLE_PROCEDURE_ID], ['dr_dr_hollis']]);
  });

  it('with the flag set the panel opens as done and nothing is imported', async () => {
    localStorage.setItem(SAMPLE_LOADED_KEY, 'true');
    mount(<SampleCasePanel />);
    expect(byText(DONE_TEXT)).toBeTruthy();
    expect(await loadSampleCase()).toBe('done');
    expect((await sampleInVault()).procedures).toEqual([]);
  });

  it('reuses a specialty and a surgeon of the same ids; beside the user\'s own "Total Knee Arthroplasty" it loads under its own name and never writes into it', async () => {
    await db.createSubspecialty({ id: 'arthroplasty', name: 'Joints', sortOrder: 1 });
    await db.createSurgeon({ id: 'dr_hollis', name: 'Dr. Hollis' });
    for (const id of ['my_knee', 'tka']) {
      await db.createProcedure({ id, subspecialtyId: 'arthroplasty', name: id === 'tka' ? 'TKA (cloud copy)' : 'total knee arthroplasty' });
    }
    const mine = {
      overview: 'My own approach', evidence: [{ title: 'My RCT', authors: 'Me', journal: 'J', year: '2020', url: 'https://example.test/p', level: 'I', notes: '' }], video_links: [{ id: 1, title: 'My video', url: 'https://example.test/v' }],
      evidence_notes: 'Read before the case',
    };
    await db.upsertSharedContent('my_knee', mine);
    await db.upsertSteps('my_knee', 'dr_hollis', [{ step_text: 'My first step', is_critical: 0 }]);
    const before = async () => [await db.getSharedContent('my_knee'), await db.getSteps('my_knee', 'dr_hollis'), await db.getSharedContent('tka')];
    const untouched = await before();

    for (let press = 0; press < 2; press++) {
      localStorage.removeItem(SAMPLE_LOADED_KEY);
      expect(await loadSampleCase()).toBe('done');
    }
    expect(await before()).toEqual(untouched);
    const { procedures, subspecialties, surgeons, record } = await sampleInVault();
    expect(procedures.map((p) => [p.id, p.name]).sort()).toEqual([
      ['my_knee', 'total knee arthroplasty'], [SAMPLE_PROCEDURE_ID, SAMPLE_BESIDE_NAME], ['tka', 'TKA (cloud copy)'],
    ]);
    expect(subspecialties.map((x) => x.id)).toEqual(['arthroplasty']);
    expect(surgeons.map((x) => x.id)).toEqual(['dr_hollis']);
    // Pressed twice: one sample, not two lists of steps and implants.
    expect(record!.surgeon_data[0].steps).toHaveLength(13);
    expect(record!.surgeon_data[0].implants).toHaveLength(2);
  });

  it('does not load into an open program', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await db.initDB({ kind: 'workspace', workspaceId: `ws-sample-${serial}`, userId: `acct-sample-${serial}` });
    expect(await loadSampleCase()).toBe('error');
    expect(await db.getProcedures()).toEqual([]);
    expect(error).toHaveBeenCalledWith('Sample data load failed:', expect.objectContaining({ message: SAMPLE_PERSONAL_ONLY }));
  });

  it('a failed catalogue reload shows the error and keeps the button; pressing again imports in place', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    useStore.setState({ refreshCatalog: () => Promise.reject(new Error('lists unreadable')) });
    mount(<SampleCasePanel />);
    await pressLoad();
    expect(byText('Couldn’t load the sample — you can try again from Settings later.')).toBeTruthy();
    expect(isSampleLoaded()).toBe(false);
    expect(error).toHaveBeenCalledWith('Sample data load failed:', expect.objectContaining({ message: 'lists unreadable' }));

    useStore.setState({ refreshCatalog: realRefresh });
    await pressLoad();
    expect(byText(DONE_TEXT)).toBeTruthy();
    const { procedures, record } = await sampleInVault();
    expect(procedures.map((p) => p.id)).toEqual([SAMPLE_PROCEDURE_ID]);
    expect(record!.surgeon_data[0].steps).toHaveLength(13);
    expect(record!.surgeon_data[0].implants).toHaveLength(2);
  });

  it('an import error fails the whole load with the errors joined', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await db.rawExecute("CREATE TRIGGER refuse_steps BEFORE INSERT ON procedure_steps BEGIN SELECT RAISE(ABORT, 'steps refused'); END");
    expect(await loadSampleCase()).toBe('error');
    expect(isSampleLoaded()).toBe(false);
    const logged = error.mock.calls.find((c) => c[0] === 'Sample data load failed:');
    expect((logged?.[1] as Error).message).toMatch(/^"Total Knee Arthroplasty": .*steps refused/);
  });

  it('removing the sample procedure later leaves the flag, and the panel still shows it was added', async () => {
    expect(await loadSampleCase()).toBe('done');
    await useStore.getState().deleteProcedure(SAMPLE_PROCEDURE_ID);
    expect((await sampleInVault()).procedures).toEqual([]);
    expect(useStore.getState().procedures).toEqual([]);
    expect(isSampleLoaded()).toBe(true);
    mount(<SampleCasePanel />);
    expect(byText(DONE_TEXT)).toBeTruthy();
  });

  it("deleting the sample takes its own surgeon and specialty with it", async () => {
    expect(await loadSampleCase()).toBe('done');
    await useStore.getState().deleteProcedure(SAMPLE_PROCEDURE_ID);
    const { subspecialties, surgeons } = await sampleInVault();
    expect([subspecialties, surgeons]).toEqual([[], []]);
    expect([useStore.getState().subspecialties, useStore.getState().surgeons]).toEqual([[], []]);
  });

  it.each([
    ['a procedure of the user\'s in its specialty keeps the specialty', 'specialty'],
    ['a procedure of the user\'s with that surgeon\'s steps keeps the surgeon', 'surgeon'],
  ] as const)('deleting the sample: %s', async (_, kept) => {
    expect(await loadSampleCase()).toBe('done');
    const specialtyId = (await db.getSubspecialties())[0].id;
    const surgeonId = (await db.getSurgeons())[0].id;
    if (kept === 'specialty') {
      await db.createProcedure({ id: 'my_uka', subspecialtyId: specialtyId, name: 'Unicompartmental Knee' });
    } else {
      await db.createSubspecialty({ id: 'sports', name: 'Sports', sortOrder: 2 });
      await db.createProcedure({ id: 'my_acl', subspecialtyId: 'sports', name: 'ACL Reconstruction' });
      await db.upsertSteps('my_acl', surgeonId, [{ step_text: 'Harvest the graft', is_critical: 0 }]);
    }
    await useStore.getState().refreshCatalog();
    await useStore.getState().deleteProcedure(SAMPLE_PROCEDURE_ID);
    const { subspecialties, surgeons } = await sampleInVault();
    expect(subspecialties.some((x) => x.id === specialtyId)).toBe(kept === 'specialty');
    expect(surgeons.map((x) => x.id)).toEqual(kept === 'surgeon' ? [surgeonId] : []);
    if (kept === 'surgeon') expect(await db.getSteps('my_acl', surgeonId)).toHaveLength(1);
  });

  it('signed in, the sample\'s deletes are queued for the cloud like any other', async () => {
    useStore.setState({ authUser: { id: `acct-sample-${serial}`, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
    expect(await loadSampleCase()).toBe('done');
    const specialtyId = (await db.getSubspecialties())[0].id;
    await db.rawExecute('DELETE FROM sync_outbox');
    await useStore.getState().deleteProcedure(SAMPLE_PROCEDURE_ID);
    const queued = await db.rawQuery<{ entity: string; op: string; payload: string }>('SELECT entity, op, payload FROM sync_outbox ORDER BY id');
    expect(queued.map((r) => [r.entity, r.op, (JSON.parse(r.payload) as { id: string }).id])).toEqual([
      ['procedures', 'delete', SAMPLE_PROCEDURE_ID],
      ['surgeons', 'delete', 'dr_dr_hollis'],
      ['subspecialties', 'delete', specialtyId],
    ]);
  });
});
