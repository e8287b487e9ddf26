// The requests every push function sends (recorded at the client's fetch),
// in personal and workspace scope; what the service stores is tested
// against selvane-cloud in push.cloud.test.ts.
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initDB, setVaultPassphrase, LOCKED_PLACEHOLDER } from '../db';
import { createCloudClients, setCloudClients } from './cloud';
import { CloudWriteError, DeferredPushError, OUTBOX_DISPATCHERS, OUTBOX_ROW_UPSERTS, literalPrefixPattern, upsertSyncRows } from './push';
import { setSyncStatusCallback, type SyncStatus } from './syncStatus';
import { isTransientError } from './syncErrors';
import { cloudRecorder, type RecordedRequest } from './testing/cloudRecorder';
import { dispatcherCases, type Expected } from './testing/dispatcherCases';
import WebSocket from 'ws';

const U = '3f0c6b8e-0000-4000-8000-000000000001';
const WS = 'a1b2c3d4-0000-4000-8000-0000000000ws';
const recorder = cloudRecorder();
setCloudClients(createCloudClients({ url: 'http://127.0.0.1:9', anonKey: 'test-key', fetch: recorder.fetch, realtime: { transport: WebSocket as never } }));
afterAll(() => setCloudClients(null));

type Scope = 'personal' | 'workspace';
const scopes: Scope[] = ['personal', 'workspace'];
const CASES = dispatcherCases(U, WS);

async function enter(scope: Scope) {
  await initDB(scope === 'workspace' ? { kind: 'workspace', workspaceId: WS, userId: U } : { kind: 'personal', userId: U });
}

const sent = (r: RecordedRequest): Expected => ({
  method: r.method,
  table: r.table,
  params: Object.fromEntries(Object.entries(r.params).filter(([k]) => k !== 'columns')),
  ...(r.body !== undefined ? { body: r.body } : {}),
});

beforeEach(() => recorder.clear());
afterEach(() => {
  vi.restoreAllMocks();
  setSyncStatusCallback(null);
  setVaultPassphrase(null);
});

describe('the dispatcher table', () => {
  it('has one dispatcher for each of the 26 entity operations', () => {
    expect(Object.keys(OUTBOX_DISPATCHERS).sort()).toEqual([...new Set(CASES.map((c) => c[0]))].sort());
    expect(Object.keys(OUTBOX_ROW_UPSERTS).filter((k) => !(k in OUTBOX_DISPATCHERS))).toEqual([]);
  });

  describe.each(scopes)('in %s scope', (scope) => {
    beforeEach(() => enter(scope));
    it.each(CASES)('%s sends the documented write', async (key, payload, expected) => {
      await OUTBOX_DISPATCHERS[key]({ userId: U, ...payload });
      expect(recorder.requests.map(sent)).toEqual(expected(scope));
    });

    // The drainer sends runs of these in one request; each must write what its dispatcher writes.
    it.each(CASES.filter(([key]) => key in OUTBOX_ROW_UPSERTS))('the row upsert of %s matches its dispatcher', async (key, payload, expected) => {
      const upsert = OUTBOX_ROW_UPSERTS[key];
      await upsertSyncRows(upsert.table, U, [upsert.row({ userId: U, ...payload })]);
      expect(recorder.requests.map(sent)).toEqual(expected(scope));
    });
  });
});

describe('list replacement', () => {
  beforeEach(() => enter('personal'));

  it('matches only the literal "<procedure>__<surgeon>__" prefix', () => {
    // "_" and "%" are LIKE wildcards: "s1" must not reach the rows of "s1x" ("s1_" is told apart by its columns).
    expect(literalPrefixPattern('p1__s1__')).toBe('p1\\_\\_s1\\_\\_%');
    expect(literalPrefixPattern('a%b\\c')).toBe('a\\%b\\\\c%');
  });

  it('an empty list only tombstones', async () => {
    await OUTBOX_DISPATCHERS['procedure_steps:push']({ userId: U, procedureId: 'p1', surgeonId: 's1', steps: [] });
    expect(recorder.requests.map((r) => r.method)).toEqual(['PATCH']);
  });

  it.each([
    ['procedure_steps:push', { steps: [{ step_text: 'a' }] }],
    ['implants:push', { implants: [{ implant_name: 'a' }] }],
    ['instruments:push', { instruments: [{ name: 'a' }] }],
  ])('%s tombstones nothing when the upsert of the new rows fails, and fails when the tombstones do', async (key, payload) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const push = () => OUTBOX_DISPATCHERS[key]({ userId: U, procedureId: 'p1', surgeonId: 's1', ...payload });
    recorder.failNext({ status: 503, body: { message: 'Service Unavailable' } });
    await expect(push()).rejects.toMatchObject({ status: 503 });
    expect(recorder.requests.map((r) => r.method)).toEqual(['POST']);
    recorder.clear();
    recorder.failNext({ status: 201, body: [] }, { status: 503, body: { message: 'Service Unavailable' } });
    await expect(push()).rejects.toMatchObject({ status: 503 });
    expect(recorder.requests.map((r) => r.method)).toEqual(['POST', 'PATCH']);
  });

  it('specialty pairs fail, without inserting, when the old pairs cannot be removed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    recorder.failNext({ status: 500, body: { message: 'boom' } });
    const push = OUTBOX_DISPATCHERS['surgeon_subspecialties:push']({ userId: U, surgeonId: 's1', subspecialtyIds: ['a'] });
    await expect(push).rejects.toBeInstanceOf(CloudWriteError);
    expect(recorder.requests).toHaveLength(1);
  });
});

describe('the decrypt-placeholder guard', () => {
  beforeEach(() => enter('personal'));
  const lockedOverride = { userId: U, procedureId: 'p1', surgeonId: 's1', fields: { setup: LOCKED_PLACEHOLDER } };

  it('defers the push while the vault key is not ready', async () => {
    const push = OUTBOX_DISPATCHERS['procedure_overrides:push'](lockedOverride);
    await expect(push).rejects.toBeInstanceOf(DeferredPushError);
    await expect(push).rejects.toThrow(
      '[DovelSync] Deferring push of sync_procedure_overrides.setup — value is a decrypt placeholder and the vault key is not ready yet. Will retry.',
    );
    expect(recorder.requests).toHaveLength(0);
  });

  it('skips the write (and succeeds) once the key is ready, keeping the cloud copy', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    setVaultPassphrase('secret');
    await OUTBOX_DISPATCHERS['procedure_overrides:push'](lockedOverride);
    await OUTBOX_DISPATCHERS['procedure_steps:push']({
      userId: U, procedureId: 'p1', surgeonId: 's1', steps: [{ step_text: LOCKED_PLACEHOLDER }, { step_text: 'ok' }],
    });
    expect(logged.mock.calls[0].join(' ')).toContain('SKIPPING push of sync_procedure_overrides.setup');
    // Only the readable member is written; the lost one keeps its cloud copy (it is not tombstoned either).
    expect(recorder.requests.map((r) => r.method)).toEqual(['POST', 'PATCH']);
    expect((recorder.requests[0].body as { step_text: string }[]).map((r) => r.step_text)).toEqual(['ok']);
    expect(recorder.requests[1].params.id).toContain('not.in.("p1__s1__1","p1__s1__2")');
  });

  it('defers a list with a locked member before any request', async () => {
    const push = OUTBOX_DISPATCHERS['implants:push']({
      userId: U, procedureId: 'p1', surgeonId: 's1', implants: [{ implant_name: 'Stem' }, { implant_name: LOCKED_PLACEHOLDER }],
    });
    await expect(push).rejects.toBeInstanceOf(DeferredPushError);
    expect(recorder.requests).toHaveLength(0);
  });

  it('a run of upserts is deferred whole (nothing sent) for one locked row, and leaves out a lost one once the key is ready', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const rows = [{ id: 'a', name: 'A' }, { id: 'b', name: LOCKED_PLACEHOLDER }, { id: 'c', name: 'C' }];
    await expect(upsertSyncRows('sync_surgeons', U, rows)).rejects.toBeInstanceOf(DeferredPushError);
    expect(recorder.requests).toHaveLength(0);
    setVaultPassphrase('secret');
    await upsertSyncRows('sync_surgeons', U, rows);
    expect(recorder.requests).toHaveLength(1);
    expect((recorder.requests[0].body as { id: string }[]).map((r) => r.id)).toEqual(['a', 'c']);
  });
});

describe('errors and the sync status', () => {
  beforeEach(() => enter('personal'));

  it('reports syncing then synced for an upsert, and nothing for a delete', async () => {
    const seen: SyncStatus[] = [];
    setSyncStatusCallback((s) => seen.push(s));
    await OUTBOX_DISPATCHERS['surgeons:push']({ userId: U, row: { id: 's1' } });
    await OUTBOX_DISPATCHERS['surgeons:delete']({ userId: U, id: 's1' });
    expect(seen).toEqual(['syncing', 'synced']);
  });

  it('rejects with the service status, code and details attached, and reports error', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const seen: SyncStatus[] = [];
    setSyncStatusCallback((s) => seen.push(s));
    recorder.failNext({ status: 403, body: { code: '42501', message: 'new row violates row-level security policy', details: 'd' } });
    const push = OUTBOX_DISPATCHERS['surgeons:push']({ userId: U, row: { id: 's1' } });
    await expect(push).rejects.toMatchObject({ status: 403, code: '42501', details: 'd', message: 'new row violates row-level security policy' });
    expect(seen).toEqual(['syncing', 'error']);
  });

  it('a request that never got an answer rejects with status 0 and counts as transient', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    recorder.failNext('network');
    const error = await OUTBOX_DISPATCHERS['media:delete']({ userId: U, id: 1 }).catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 0 });
    expect(isTransientError(error)).toBe(true);
  });
});
