// Outside the desktop shell: the in-memory sample library and direct pushes.
// A sample record's cloud change never leaves the page (the account may own
// cloud rows of the same ids); a record made in the session is pushed.
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { createCloudClients, setCloudClients } from '../lib/cloud';
import { cloudRecorder } from '../lib/testing/cloudRecorder';
import WebSocket from 'ws';
import { applyWrite, cancelPendingEdits, flushPendingEdits, initialStoreFields, overrideDelayKey, queuePreference, PREF_LAST_PROC_DELAY_KEY, useStore } from './index';

const U = '3f0c6b8e-0000-4000-8000-000000000001';
const recorder = cloudRecorder();
setCloudClients(createCloudClients({ url: 'http://127.0.0.1:9', anonKey: 'test-key', fetch: recorder.fetch, realtime: { transport: WebSocket as never } }));
afterAll(() => setCloudClients(null));

const get = useStore.getState;
const pushedTables = () => recorder.requests.map((r) => r.table);

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  db.resetInMemoryVault();
  await db.initDB({ kind: 'personal', userId: U });
  recorder.clear();
  useStore.setState({ ...initialStoreFields(), authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' } });
});
afterEach(() => {
  cancelPendingEdits();
  vi.restoreAllMocks();
});

const sharedEdit = (procId: string) =>
  applyWrite(get, {
    write: () => db.upsertSharedContent(procId, { overview: 'edited' }),
    changes: (userId) => ({ entity: 'procedure_shared', op: 'push', payload: { userId, procedureId: procId, fields: { overview: 'edited' } } }),
    waitForQueue: true,
  });

describe('the write rule outside the shell', () => {
  it('is outside the shell here', () => expect(db.isDesktopShell()).toBe(false));

  it.each([
    ['a sample specialty', { entity: 'subspecialties', op: 'push', payload: { row: { id: 'arthroplasty', name: 'Joints' } } }],
    ['a sample procedure', { entity: 'procedures', op: 'push', payload: { row: { id: 'tka', name: 'TKA' } } }],
    ['a sample procedure deleted', { entity: 'procedures', op: 'delete', payload: { id: 'tha' } }],
    ['a sample surgeon', { entity: 'surgeons', op: 'push', payload: { row: { id: 'dr_kestrin', name: 'K' } } }],
    ['shared content of a sample procedure', { entity: 'procedure_shared', op: 'push', payload: { procedureId: 'aclr', fields: {} } }],
    ['preferences of a sample surgeon', { entity: 'procedure_overrides', op: 'push', payload: { procedureId: 'my_proc', surgeonId: 'dr_faddon', fields: {} } }],
    ['specialties of a sample surgeon', { entity: 'surgeon_subspecialties', op: 'push', payload: { surgeonId: 'dr_velmore', subspecialtyIds: [] } }],
  ] as const)('pushes nothing for %s', async (_name, change) => {
    await applyWrite(get, {
      write: async () => undefined,
      changes: (userId) => ({ ...change, payload: { ...change.payload, userId } }),
      waitForQueue: true,
    });
    expect(recorder.requests).toEqual([]);
  });

  it('still writes the sample record and updates the store', async () => {
    await sharedEdit('tka');
    expect((await db.getSharedContent('tka'))?.overview).toBe('edited');
    expect(recorder.requests).toEqual([]);
  });

  it('pushes records made in the session, also under a sample specialty', async () => {
    await applyWrite(get, {
      write: () => db.createProcedure({ id: 'my_proc', subspecialtyId: 'arthroplasty', name: 'My Proc' }),
      changes: (userId) => ({ entity: 'procedures', op: 'push', payload: { userId, row: { id: 'my_proc', subspecialty_id: 'arthroplasty', name: 'My Proc' } } }),
      waitForQueue: true,
    });
    await sharedEdit('my_proc');
    expect(pushedTables()).toEqual(['sync_procedures', 'sync_procedure_shared']);
  });

  it('keeps the delay outside the shell and drops sample changes from it too', async () => {
    const edit = (procId: string, surgeonId: string) =>
      applyWrite(get, {
        write: () => db.upsertOverride(procId, surgeonId, { setup: 'x' }),
        changes: (userId) => ({ entity: 'procedure_overrides', op: 'push', payload: { userId, procedureId: procId, surgeonId, fields: { setup: 'x' } } }),
        delayKey: overrideDelayKey(procId, surgeonId),
      });
    await edit('tka', 'dr_kestrin');
    await edit('my_proc', 'dr_new');
    await queuePreference(get, 'dovel_last_proc', 'tka', PREF_LAST_PROC_DELAY_KEY);
    expect(recorder.requests).toEqual([]);
    await flushPendingEdits();
    await vi.waitFor(() => expect(pushedTables()).toEqual(['sync_procedure_overrides']));
    expect(recorder.requests[0].body).toMatchObject({ procedure_id: 'my_proc', surgeon_id: 'dr_new' });
  });
});
