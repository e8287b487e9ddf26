// One procedure with 5 surgeons and 50 files published into a program that
// already holds 500 procedures: the wall time of the publish, and the rows
// it sent against the rows it wrote. A publish should send what it wrote and
// nothing of the 500 others.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, it, vi } from 'vitest';
import { startLocalCloud, type LocalCloud } from '../../src/lib/testing/localCloud';
import { openPage, type Page } from '../../src/store/testing/page';

const print = console.log.bind(console);
const PROGRAM_PROCEDURES = 500;
const SURGEONS = 5;
const FILES = 50;

let cloud: LocalCloud;
let page: Page | null = null;
beforeAll(async () => {
  cloud = await startLocalCloud();
});
afterAll(async () => {
  await page?.close();
  await cloud?.stop();
});

/** Rows in the bodies of writing REST requests (upserts and updates) to the program's tables. */
let rowsSent = 0;
let counting = false;
const counter: typeof fetch = async (input, init) => {
  const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
  const method = (init?.method ?? 'GET').toUpperCase();
  if (counting && /\/rest\/v1\/ws_/.test(url) && (method === 'POST' || method === 'PATCH') && typeof init?.body === 'string') {
    const body: unknown = JSON.parse(init.body);
    rowsSent += Array.isArray(body) ? body.length : 1;
  }
  return fetch(input, init);
};

it('publish of one procedure into a program of 500', async () => {
  for (const m of ['log', 'info', 'warn']) vi.spyOn(console, m as 'log').mockImplementation(() => undefined);
  const me = await cloud.signedIn(`bench-${Date.now()}@example.com`);
  page = await openPage({ cloud, fetch: counter });
  const get = () => page!.store.getState();
  const { copyProcedureToScope } = await import('../../src/transfer/programCopy');
  await get().initApp();
  await get().login(me.email, me.password);
  await vi.waitFor(() => {
    if (get().authUser?.id !== me.userId) throw new Error('not signed in yet');
  }, { timeout: 15_000 });
  const { id: programId } = await get().createWorkspace({ name: 'Bench Program' });
  const values = Array.from({ length: PROGRAM_PROCEDURES }, (_, i) => `('${programId}', 'bp_${i}', 'sub_bench', 'Program Procedure ${i}', '[]', ${i}, false)`).join(', ');
  cloud.server.sql(`insert into ws_subspecialties (workspace_id, id, name, sort_order, deleted) values ('${programId}', 'sub_bench', 'Bench', 1, false)`);
  cloud.server.sql(`insert into ws_procedures (workspace_id, id, subspecialty_id, name, cpt_codes, sort_order, deleted) values ${values}`);
  cloud.server.sql(`insert into ws_procedure_shared (workspace_id, id, overview, deleted) select '${programId}', id, 'Program text', false from ws_procedures where workspace_id = '${programId}'`);
  // The device has the program already: its vault holds the 500.
  await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Bench Program' });
  await vi.waitFor(() => {
    if (get().procedures.length < PROGRAM_PROCEDURES || get()._scopePullInFlight) throw new Error('pulling');
  }, { timeout: 120_000 });
  await get().setActiveScope({ kind: 'personal' });

  const db = page.db;
  await db.createSubspecialty({ id: 'sub_mine', name: 'Bench' });
  await db.createProcedure({ id: 'bench_pub', subspecialtyId: 'sub_mine', name: 'Bench Publish' });
  await db.upsertSharedContent('bench_pub', { overview: 'Mine' });
  const ids: string[] = [];
  for (let s = 0; s < SURGEONS; s++) {
    const id = `dr_bench_${s}`;
    ids.push(id);
    await db.createSurgeon({ id, name: `Dr Bench ${s}` });
    await db.upsertOverride('bench_pub', id, { setup: `Setup ${s}`, draping: `Draping ${s}` });
    await db.upsertSteps('bench_pub', id, [{ step_text: 'One' }, { step_text: 'Two' }, { step_text: 'Three' }]);
  }
  const dir = join(page.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
  mkdirSync(dir, { recursive: true });
  for (let f = 0; f < FILES; f++) {
    const path = join(dir, `bench_${f}.png`);
    writeFileSync(path, `picture ${f} `.repeat(200));
    await db.addMedia({ procedureId: 'bench_pub', filePath: path, fileName: `bench_${f}.png`, context: 'procedure' });
  }
  await get()._loadScopeData({ silent: true });

  const started = cloud.read<{ now: string }>(`select now()::text as now`)[0].now;
  rowsSent = 0;
  counting = true;
  const t0 = performance.now();
  const result = await copyProcedureToScope('bench_pub', { kind: 'workspace', workspaceId: programId, name: 'Bench Program' }, ids);
  const ms = performance.now() - t0;
  counting = false;
  const touched = (table: string) =>
    cloud.read<{ n: number }>(`select count(*)::int as n from ${table} where workspace_id = '${programId}' and updated_at >= '${started}'`)[0].n;
  const tables = ['ws_subspecialties', 'ws_procedures', 'ws_procedure_shared', 'ws_surgeons', 'ws_procedure_overrides', 'ws_procedure_steps', 'ws_media'];
  const written = tables.map((t) => [t, touched(t)] as const);
  const rowsWritten = written.reduce((n, [, c]) => n + c, 0);
  const others = cloud.read<{ n: number }>(
    `select count(*)::int as n from ws_procedures where workspace_id = '${programId}' and id like 'bp_%' and updated_at >= '${started}'`,
  )[0].n;
  print(`[bench] publish of 1 procedure, ${SURGEONS} surgeons, ${FILES} files into ${PROGRAM_PROCEDURES} procedures: ${ms.toFixed(0)} ms (${result.mediaCopied} files, ${result.mediaFailed} failed)`);
  print(`[bench] rows sent ${rowsSent}, rows written in the cloud ${rowsWritten} (${written.map(([t, n]) => `${t} ${n}`).join(', ')}), other procedures touched ${others}`);
});
