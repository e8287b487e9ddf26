// pullAll on a real vault (SQLite through the bridge host) from the in-memory
// cloud, with its row cap and its hook between page reads.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db/index';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { createMemoryCloud, type MemoryCloud } from './testing/memoryCloud';
import { configurePull, emitSyncStatus, OUTBOX_DISPATCHERS, pullAll, resetPullWatermark, setPendingEditProbe, setSyncStatusCallback } from './sync';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
const storage = installMemoryStorage();

const U = 'u1';
let cloud: MemoryCloud;
let statuses: [string, number | undefined][];
let serial = 0;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  storage.clear();
  // A fresh vault per test: a program vault of its own.
  await db.initDB({ kind: 'workspace', workspaceId: `pull-${++serial}`, userId: U });
  db.setVaultPassphrase('device-secret-of-u1');
  cloud = createMemoryCloud();
  statuses = [];
  configurePull({ source: cloud, reportStatus: (s, p) => statuses.push([s, p]), pageSize: 1000 });
  setPendingEditProbe(null);
});
afterEach(() => vi.restoreAllMocks());

// In workspace scope the pull reads the ws_ twins by workspace_id.
const ws = () => ({ workspace_id: db.getActiveScope().workspaceId });
const T = (t: string) => t.replace(/^sync_/, 'ws_');
const q = <R = Record<string, unknown>>(sql: string, v: db.SqlValue[] = []) => db.rawQuery<R>(sql, v);

function seedLibrary(c: MemoryCloud, steps = 5) {
  const o = ws();
  c.upsert(T('sync_subspecialties'), [{ ...o, id: 'knee', name: 'Knee', sort_order: 1 }]);
  c.upsert(T('sync_procedures'), [{ ...o, id: 'tka', subspecialty_id: 'knee', name: 'Total Knee', cpt_codes: '["27447"]', sort_order: 0 }]);
  c.upsert(T('sync_procedure_shared'), [{ ...o, id: 'tka', overview: 'Resurface the knee.', evidence: '[]', video_links: '[]' }]);
  c.upsert(T('sync_surgeons'), [{ ...o, id: 'ana', name: 'Dr Ana', role: 'surgeon' }]);
  c.setPairs(T('sync_surgeon_subspecialties'), o, 'ana', ['knee']);
  c.upsert(T('sync_procedure_overrides'), [{ ...o, id: 'tka__ana', procedure_id: 'tka', surgeon_id: 'ana', setup: 'Supine', tourniquet: 1 }]);
  setSteps(c, steps);
  c.upsert(T('sync_implants'), [{ ...o, id: 'tka__ana__1', procedure_id: 'tka', surgeon_id: 'ana', implant_name: 'Femoral', size: '5', sort_order: 0 }]);
  c.upsert(T('sync_instruments'), [{ ...o, id: 'tka__ana__0', procedure_id: 'tka', surgeon_id: 'ana', name: 'Saw', category: 'Power', sort_order: 0 }]);
}

/** A list push: tombstone the whole list, then upsert the new rows in one request. */
function setSteps(c: MemoryCloud, n: number, text = (k: number) => `Step ${k}`) {
  const o = ws();
  const old = c.rows(T('sync_procedure_steps')).filter((r) => String(r.id).startsWith('tka__ana__')).map((r) => String(r.id));
  c.tombstone(T('sync_procedure_steps'), o, old);
  c.upsert(
    T('sync_procedure_steps'),
    Array.from({ length: n }, (_, k) => ({ ...o, id: `tka__ana__${k + 1}`, procedure_id: 'tka', surgeon_id: 'ana', step_number: k + 1, step_text: text(k + 1), is_critical: 0, comment: '' })),
    { oneStamp: true },
  );
}

const stepTexts = async () =>
  Promise.all(
    (await q<{ step_text: string }>("SELECT step_text FROM procedure_steps WHERE procedure_id = 'tka' ORDER BY step_number")).map((r) =>
      db.decryptValue(r.step_text),
    ),
  );

describe('pullAll', () => {
  it('brings a library into an empty vault, sensitive fields as envelopes, with the progress and status', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    const [shared] = await q<{ overview: string }>("SELECT overview FROM procedure_shared WHERE procedure_id = 'tka'");
    expect(db.isEncryptedValue(shared.overview)).toBe(true);
    expect(await db.decryptValue(shared.overview)).toBe('Resurface the knee.');
    const [override] = await q<{ setup: string; tourniquet: number }>('SELECT setup, tourniquet FROM procedure_overrides');
    expect([await db.decryptValue(override.setup), override.tourniquet]).toEqual(['Supine', 1]);
    expect(await stepTexts()).toEqual(['Step 1', 'Step 2', 'Step 3', 'Step 4', 'Step 5']);
    expect(await q('SELECT subspecialty_id FROM surgeon_subspecialties')).toEqual([{ subspecialty_id: 'knee' }]);
    expect((await q<{ name: string }>('SELECT i.name FROM procedure_instruments pi JOIN instruments i ON i.id = pi.instrument_id')).map((r) => r.name)).toEqual(['Saw']);
    expect(statuses[0]).toEqual(['syncing', 0]);
    expect(statuses.at(-1)).toEqual(['synced', 100]);
    expect(statuses.filter(([s]) => s === 'syncing').map(([, p]) => p)).toEqual([0, 6, 12, 18, 24, 29, 35, 41, 47, 53, 59, 65, 71, 76, 82, 88, 94, 99]);
  });

  it('converges shortened and cleared lists: steps 5 → 3 → 0, implants, instruments and specialty pairs emptied', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    setSteps(cloud, 3);
    await pullAll(U);
    expect(await stepTexts()).toEqual(['Step 1', 'Step 2', 'Step 3']);
    setSteps(cloud, 0);
    cloud.tombstone(T('sync_implants'), ws(), ['tka__ana__1']);
    cloud.tombstone(T('sync_instruments'), ws(), ['tka__ana__0']);
    cloud.setPairs(T('sync_surgeon_subspecialties'), ws(), 'ana', []);
    await pullAll(U);
    expect(await stepTexts()).toEqual([]);
    expect(await q('SELECT * FROM implants')).toEqual([]);
    expect(await q('SELECT * FROM procedure_instruments')).toEqual([]);
    expect(await q('SELECT * FROM surgeon_subspecialties')).toEqual([]);
  });

  it('reads every page past a row cap of 100: 250 steps arrive', async () => {
    cloud.cap = 100;
    seedLibrary(cloud, 250);
    await pullAll(U);
    expect((await stepTexts()).length).toBe(250);
    // And one shortened by 200 leaves exactly 50 after an incremental pull.
    setSteps(cloud, 50);
    await pullAll(U);
    expect((await stepTexts()).length).toBe(50);
  });

  it('reads pairs, overrides and lists whole on every pull: drift is set right, rows stamped before the watermark arrive, unchanged ones stay untouched', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    const key = `brisdel_pull_watermark_v1_${U}_ws_${db.getActiveScope().workspaceId}`;
    // Nothing new: nothing is rewritten (implants keep their ids, the override its local stamp).
    await db.rawExecute("UPDATE procedure_overrides SET updated_at = '2000-01-01 00:00:00'");
    const implantIds = await q('SELECT id FROM implants');
    await pullAll(U);
    expect(await q('SELECT id FROM implants')).toEqual(implantIds);
    expect(await q('SELECT updated_at FROM procedure_overrides')).toEqual([{ updated_at: '2000-01-01 00:00:00' }]);

    // The vault drifted from the cloud with no edit waiting (a plain step where the vault seals, too).
    await db.rawExecute("UPDATE procedure_steps SET step_text = 'Step 1' WHERE step_number = 1");
    await db.rawExecute('UPDATE procedure_steps SET step_text = ? WHERE step_number = 2', [await db.encryptValue('drifted')]);
    await db.rawExecute('DELETE FROM procedure_steps WHERE step_number = 5');
    await db.rawExecute('UPDATE procedure_overrides SET draping = ?', [await db.encryptValue('drifted')]);
    await db.rawExecute('DELETE FROM implants');
    await db.rawExecute('UPDATE procedure_instruments SET sort_order = 7');
    await db.rawExecute('DELETE FROM surgeon_subspecialties');
    // Rows written straight into the database with a stamp older than every watermark.
    const old = { stampAt: '2025-06-01T00:00:00.000000+00:00' };
    const o = { ...ws(), procedure_id: 'tka', surgeon_id: 'ana' };
    cloud.upsert(T('sync_procedure_steps'), [{ ...o, id: 'tka__ana__6', step_number: 6, step_text: 'Step 6', comment: '' }], old);
    cloud.upsert(T('sync_implants'), [{ ...o, id: 'tka__ana__2', implant_name: 'Tibial', size: '4', sort_order: 1 }], old);
    cloud.upsert(T('sync_procedure_overrides'), [{ ...o, id: 'tka__ana', setup: 'Lateral' }], old);
    const asked = cloud.requests.length;
    await pullAll(U);
    expect(cloud.requests.slice(asked).find((r) => r.table === T('sync_procedures'))?.stampAfter).toBeDefined();

    expect(await stepTexts()).toEqual(['Step 1', 'Step 2', 'Step 3', 'Step 4', 'Step 5', 'Step 6']);
    expect((await q<{ step_text: string }>('SELECT step_text FROM procedure_steps')).every((r) => db.isEncryptedValue(r.step_text))).toBe(true);
    const [override] = await q<{ setup: string; draping: string }>('SELECT setup, draping FROM procedure_overrides');
    expect([await db.decryptValue(override.setup), override.draping]).toEqual(['Lateral', '']);
    const implants = await q<{ implant_name: string }>('SELECT implant_name FROM implants ORDER BY sort_order');
    expect(await Promise.all(implants.map((r) => db.decryptValue(r.implant_name)))).toEqual(['Femoral', 'Tibial']);
    expect(await q('SELECT sort_order FROM procedure_instruments')).toEqual([{ sort_order: 0 }]);
    expect(await q('SELECT subspecialty_id FROM surgeon_subspecialties')).toEqual([{ subspecialty_id: 'knee' }]);
    // The whole-table stages keep no watermark.
    const marks = Object.keys(JSON.parse(storage.getItem(key)!) as object);
    expect(marks).toContain('sync_procedures');
    expect(marks.filter((t) => /surgeon_subspecialties|overrides|steps|implants|instruments/.test(t))).toEqual([]);
  });

  it('re-seals what this device can no longer open after its key changed, though earlier pulls found it unchanged', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    await pullAll(U);
    db.setVaultPassphrase('a-new-device-secret');
    await pullAll(U);
    expect(await stepTexts()).toEqual(['Step 1', 'Step 2', 'Step 3', 'Step 4', 'Step 5']);
    const [o] = await q<{ setup: string }>('SELECT setup FROM procedure_overrides');
    const [i] = await q<{ implant_name: string }>('SELECT implant_name FROM implants');
    expect([await db.decryptValue(o.setup), await db.decryptValue(i.implant_name)]).toEqual(['Supine', 'Femoral']);
  });

  it('picks up on the next incremental pull a row written into an earlier stage during the pull', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    cloud.upsert(T('sync_note_sections'), [{ ...ws(), id: 'n1', name: 'Notes' }]);
    cloud.beforePage = (req) => {
      if (req.table === T('sync_note_sections') && !req.stampEquals) {
        cloud.beforePage = null;
        cloud.upsert(T('sync_procedures'), [{ ...ws(), id: 'uka', subspecialty_id: 'knee', name: 'Partial Knee' }]);
      }
    };
    await pullAll(U);
    expect(await q("SELECT id FROM procedures WHERE id = 'uka'")).toEqual([]);
    await pullAll(U);
    expect(await q("SELECT name FROM procedures WHERE id = 'uka'")).toEqual([{ name: 'Partial Knee' }]);
  });

  it('never overwrites a record with a queued outbox row or a delayed edit, and applies it once nothing waits', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    cloud.upsert(T('sync_procedure_shared'), [{ ...ws(), id: 'tka', overview: 'older copy from the other device' }]);
    setSteps(cloud, 2, () => 'cloud step');
    cloud.upsert(T('sync_procedure_overrides'), [{ ...ws(), id: 'tka__ana', procedure_id: 'tka', surgeon_id: 'ana', setup: 'cloud setup' }]);
    const row = await db.enqueueOutbox({ userId: U, entity: 'procedure_shared', op: 'push', dedupeKey: 'tka', payload: {} });
    setPendingEditProbe((entity, key) => (entity === 'procedure_steps' || entity === 'procedure_overrides') && key === 'tka__ana');
    await pullAll(U);
    const overview = async () => db.decryptValue((await q<{ overview: string }>('SELECT overview FROM procedure_shared'))[0].overview);
    const setup = async () => db.decryptValue((await q<{ setup: string }>('SELECT setup FROM procedure_overrides'))[0].setup);
    expect(await overview()).toBe('Resurface the knee.');
    expect((await stepTexts()).length).toBe(5);
    expect(await setup()).toBe('Supine');
    await db.deleteOutboxRow(row!);
    setPendingEditProbe(null);
    await pullAll(U);
    expect(await overview()).toBe('older copy from the other device');
    expect(await stepTexts()).toEqual(['cloud step', 'cloud step']);
    expect(await setup()).toBe('cloud setup');

    // A media row is queued under its local id; the cloud knows it by its cloud id.
    const cloudId = 'f3b1c2d4-0000-4000-8000-00000000000a';
    await db.rawExecute("INSERT INTO media (procedure_id, file_path, file_name, media_type, sort_order, cloud_id) VALUES ('tka', '', 'a.png', 'image', 1, ?)", [cloudId]);
    const [{ id: mediaId }] = await q<{ id: number }>('SELECT id FROM media WHERE cloud_id = ?', [cloudId]);
    cloud.upsert(T('sync_media'), [{ ...ws(), id: cloudId, procedure_id: 'tka', file_name: 'a.png', storage_path: 'x/a.png', sort_order: 9 }]);
    const queued = await db.enqueueOutbox({ userId: U, entity: 'media', op: 'push', dedupeKey: String(mediaId), payload: {} });
    await pullAll(U);
    expect(await q('SELECT sort_order FROM media WHERE id = ?', [mediaId])).toEqual([{ sort_order: 1 }]);
    await db.deleteOutboxRow(queued!);
    // Its picture's annotation layer names the media by that cloud id too, and waits the same way.
    const layer = (text: string) => cloud.upsert(T('sync_image_annotations'), [{ ...ws(), id: cloudId, media_id: cloudId, layer_data: text }]);
    const layerHere = () => q('SELECT layer_data FROM image_annotations WHERE media_id = ?', [mediaId]);
    layer('{"shapes":[]}');
    await pullAll(U);
    expect(await q('SELECT sort_order FROM media WHERE id = ?', [mediaId])).toEqual([{ sort_order: 9 }]);
    expect(await layerHere()).toEqual([{ layer_data: '{"shapes":[]}' }]);
    layer('{"shapes":["older"]}');
    const queuedLayer = await db.enqueueOutbox({ userId: U, entity: 'image_annotations', op: 'push', dedupeKey: String(mediaId), payload: {} });
    await pullAll(U);
    expect(await layerHere()).toEqual([{ layer_data: '{"shapes":[]}' }]);
    await db.deleteOutboxRow(queuedLayer!);
  });

  it('keeps a save that committed with its outbox row while the stage was reading the cloud', async () => {
    seedLibrary(cloud);
    await db.rawExecute("INSERT INTO note_sections (id, name) VALUES ('n1', 'Notes')");
    await db.rawExecute("INSERT INTO note_pages (id, section_id, title, content) VALUES ('pg', 'n1', 'Page', '')");
    await pullAll(U);
    cloud.upsert(T('sync_note_pages'), [{ ...ws(), id: 'pg', section_id: 'n1', title: 'Page', content: 'older text' }]);
    cloud.upsert(T('sync_procedure_overrides'), [{ ...ws(), id: 'tka__ana', procedure_id: 'tka', surgeon_id: 'ana', setup: 'cloud setup' }]);
    setSteps(cloud, 2, () => 'cloud step');
    // Each save lands (vault row and outbox row) after the stage read the outbox, before it writes.
    const saves: Record<string, () => Promise<unknown>> = {
      [T('sync_note_pages')]: async () => {
        await db.updateNotePage('pg', { content: 'typed just now' });
        await db.enqueueOutbox({ userId: U, entity: 'note_pages', op: 'push', dedupeKey: 'pg', payload: {} });
      },
      [T('sync_procedure_overrides')]: async () => {
        await db.rawExecute("UPDATE procedure_overrides SET setup = 'typed setup'");
        await db.enqueueOutbox({ userId: U, entity: 'procedure_overrides', op: 'push', dedupeKey: 'tka__ana', payload: {} });
      },
      [T('sync_procedure_steps')]: () => db.enqueueOutbox({ userId: U, entity: 'procedure_steps', op: 'push', dedupeKey: 'tka__ana', payload: {} }),
    };
    cloud.beforePage = async (req) => {
      const save = saves[req.table];
      delete saves[req.table];
      await save?.();
    };
    await pullAll(U);
    expect(saves).toEqual({});
    const [page] = await q<{ content: string }>("SELECT content FROM note_pages WHERE id = 'pg'");
    expect(await db.decryptValue(page.content)).toBe('typed just now');
    expect(await db.decryptValue((await q<{ setup: string }>('SELECT setup FROM procedure_overrides'))[0].setup)).toBe('typed setup');
    expect((await stepTexts()).length).toBe(5);
    // The held-back page is read again by the next pull (its mark stayed below it).
    await db.rawExecute('DELETE FROM sync_outbox');
    cloud.beforePage = null;
    await pullAll(U);
    expect(await db.decryptValue((await q<{ content: string }>("SELECT content FROM note_pages WHERE id = 'pg'"))[0].content)).toBe('older text');
  });

  it('keeps a deleted specialty that still holds procedures, deletes an empty one, and keeps local text over a cloud placeholder', async () => {
    seedLibrary(cloud);
    cloud.upsert(T('sync_subspecialties'), [{ ...ws(), id: 'hip', name: 'Hip' }]);
    await pullAll(U);
    cloud.tombstone(T('sync_subspecialties'), ws(), ['knee', 'hip']);
    cloud.upsert(T('sync_procedure_overrides'), [{ ...ws(), id: 'tka__ana', procedure_id: 'tka', surgeon_id: 'ana', setup: db.LOCKED_PLACEHOLDER, draping: 'Two sheets' }]);
    await pullAll(U);
    expect((await q<{ id: string }>('SELECT id FROM subspecialties')).map((r) => r.id)).toEqual(['knee']);
    const [o] = await q<{ setup: string; draping: string }>('SELECT setup, draping FROM procedure_overrides');
    expect([await db.decryptValue(o.setup), await db.decryptValue(o.draping)]).toEqual(['Supine', 'Two sheets']);
  });

  it('sets only the three pushed preferences in personal scope', async () => {
    await db.initDB({ kind: 'personal', userId: U });
    storage.setItem('brisdel_vault_salt', 'salt-stays');
    const me = { user_id: U };
    cloud.upsert('sync_subspecialties', [{ ...me, id: 'knee', name: 'Knee' }]);
    cloud.upsert('sync_app_preferences', [
      { ...me, id: 'brisdel_theme', value: 'dark' },
      { ...me, id: 'dovel_last_proc', value: 'tka' },
      { ...me, id: 'brisdel_vault_salt', value: 'evil' },
      { ...me, id: 'brisdel_pull_watermark_v1_u1', value: '2000-01-01T00:00:00Z' },
    ]);
    await pullAll(U);
    expect([storage.getItem('brisdel_theme'), storage.getItem('dovel_last_proc'), storage.getItem('brisdel_vault_salt')]).toEqual([
      'dark',
      'tka',
      'salt-stays',
    ]);
    expect(JSON.parse(storage.getItem('brisdel_pull_watermark_v1_u1')!)).toHaveProperty('sync_app_preferences');
    cloud.tombstone('sync_app_preferences', me, ['dovel_last_proc']);
    await pullAll(U);
    expect(storage.getItem('dovel_last_proc')).toBeNull();
  });

  it('keeps note attachments still uploading beside the cloud ones', async () => {
    await db.rawExecute("INSERT INTO note_sections (id, name) VALUES ('n1', 'Notes')");
    await db.rawExecute(
      "INSERT INTO note_pages (id, section_id, title, attachments) VALUES ('pg', 'n1', 'Page', ?)",
      [JSON.stringify([{ id: 'a', name: 'local.pdf' }, { id: 'b', name: 'old', storagePath: 'x/b' }])],
    );
    cloud.upsert(T('sync_subspecialties'), [{ ...ws(), id: 'knee', name: 'Knee' }]);
    cloud.upsert(T('sync_note_pages'), [{ ...ws(), id: 'pg', section_id: 'n1', title: 'Page', content: '{"type":"doc"}', attachments: JSON.stringify([{ id: 'b', name: 'new', storagePath: 'x/b' }]) }]);
    await pullAll(U);
    const [page] = await q<{ attachments: string; content: string }>('SELECT attachments, content FROM note_pages');
    expect(JSON.parse(page.attachments).map((a: { name: string }) => a.name)).toEqual(['local.pdf', 'new']);
    expect(await db.decryptValue(page.content)).toBe('{"type":"doc"}');
  });

  it("puts a picture layer stored under its picture's cloud id on that picture's local row", async () => {
    cloud.upsert(T('sync_subspecialties'), [{ ...ws(), id: 'knee', name: 'Knee' }]);
    cloud.upsert(T('sync_media'), [{ ...ws(), id: 'c-pic', file_name: 'xray.png', storage_path: 'x/xray.png', media_type: 'image' }]);
    cloud.upsert(T('sync_image_annotations'), [
      { ...ws(), id: 'c-pic', media_id: 'c-pic', layer_data: '{"shapes":[1]}' },
      // A layer of a picture this vault does not have is left out.
      { ...ws(), id: 'c-gone', media_id: 'c-gone', layer_data: '{}' },
    ]);
    await pullAll(U);
    const [media] = await q<{ id: number; cloud_id: string }>('SELECT id, cloud_id FROM media');
    expect(media.cloud_id).toBe('c-pic');
    expect(await q('SELECT media_id, layer_data FROM image_annotations')).toEqual([{ media_id: media.id, layer_data: '{"shapes":[1]}' }]);
  });

  it('ends in error on a failed cloud read and keeps the old watermarks; a reset makes the next pull full', async () => {
    seedLibrary(cloud);
    await pullAll(U);
    const key = `brisdel_pull_watermark_v1_${U}_ws_${db.getActiveScope().workspaceId}`;
    const before = storage.getItem(key);
    cloud.upsert(T('sync_procedures'), [{ ...ws(), id: 'tka', subspecialty_id: 'knee', name: 'TKA renamed' }]);
    cloud.beforePage = (req) => {
      if (req.table === T('sync_implants')) throw new Error('HTTP 503');
    };
    await pullAll(U);
    expect(statuses.at(-1)).toEqual(['error', undefined]);
    expect(storage.getItem(key)).toBe(before);
    expect(await q("SELECT name FROM procedures WHERE id = 'tka'")).toEqual([{ name: 'TKA renamed' }]);
    cloud.beforePage = null;
    resetPullWatermark(U);
    expect(storage.getItem(key)).toBeNull();
    const asked = cloud.requests.length;
    await pullAll(U);
    const first = cloud.requests.slice(asked).find((r) => r.table === T('sync_procedures'));
    expect(first?.stampAfter).toBeUndefined();
  });

  it('reports to the one status callback of the sync module, which also carries the push dispatchers', async () => {
    const seen: [string, number | undefined][] = [];
    configurePull({ reportStatus: emitSyncStatus });
    setSyncStatusCallback((s, p) => seen.push([s, p]));
    try {
      seedLibrary(cloud);
      await pullAll(U);
      expect([seen[0], seen.at(-1)]).toEqual([['syncing', 0], ['synced', 100]]);
      expect(Object.keys(OUTBOX_DISPATCHERS)).toHaveLength(26);
    } finally {
      setSyncStatusCallback(null);
    }
  });
});
