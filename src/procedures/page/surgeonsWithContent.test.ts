// The surgeons the procedure page marks " *", read from a real vault: each
// kind of content a surgeon can have for a procedure marks them.
import { afterEach, expect, it } from 'vitest';
import { openPage, type Page } from '../../store/testing/page';

let page: Page | null = null;
afterEach(async () => {
  await page?.close();
  page = null;
});

it('marks a surgeon whose only content is preferences, a cart entry, an implant or a picture; not one with nothing', async () => {
  page = await openPage();
  await page.store.getState().initApp();
  const db = page.db;
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'TKA' });
  await db.createProcedure({ id: 'tha', subspecialtyId: 'knee', name: 'THA' });
  for (const id of ['dr_prefs', 'dr_cart', 'dr_implant', 'dr_media', 'dr_none', 'dr_other']) await db.createSurgeon({ id, name: id });
  await db.upsertOverride('tka', 'dr_prefs', { setup: 'Supine' });
  await db.addInstrumentToProcedure('tka', 'dr_cart', 'Retractor');
  await db.addImplant('tka', 'dr_implant', { implant_name: 'Femoral', size: '5' });
  await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_media', filePath: '', fileName: 'ap.png', context: 'xray_preop' });
  // Content for another procedure marks nobody here.
  await db.addInstrumentToProcedure('tha', 'dr_other', 'Reamer');

  const { surgeonIdsWithAnyContent } = await import('./surgeonsWithContent');
  expect([...(await surgeonIdsWithAnyContent('tka'))].sort()).toEqual(['dr_cart', 'dr_implant', 'dr_media', 'dr_prefs']);
});
