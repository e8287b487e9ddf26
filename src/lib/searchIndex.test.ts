// The search index against a plain scan of the vault, on a real vault
// (selvane-bridge-host): a seeded library of a few hundred rows pulled from
// an in-memory cloud, then a seeded run of local writes through the write
// rule, pulls through the pull's apply path, deletes and switches between two
// program vaults (whose indexes are kept while the other one is open), writes
// to the program switched away from, its connection opened again, and a
// switch while a catch-up waits, each followed by searches whose hits must
// equal those of a scan that reads every row afresh.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { invoke } from '../platform/bridge';
import type { DbName } from '../platform/commands';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { applyWrite } from '../store/writeRule';
import { initialStoreFields, readGlobalSearchInputs, useStore } from '../store';
import { buildGlobalSearchResults, searchLibrary } from './globalSearch';
import { currentSearchRows, dropSearchIndex } from './searchIndex';
import { configurePull, pullAll, setPendingEditProbe } from './sync';
import { createMemoryCloud, type MemoryCloud } from './testing/memoryCloud';
import { seededRandom } from './testing/seeded';
import { loadSearchLists } from './testing/searchVault';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'index-user';
const WORDS = ['femur', 'tibia', 'cement', 'locking', 'plate', 'screw', 'nerve', 'supine', 'lateral', 'registry', 'saw', 'drain'];
const QUERIES = ['fem', 'cement plate', 'nerve', 'sup', 'registry saw', 'lock', 'procedure 1', 'zz'];
const PROCEDURES = 40;
const SURGEONS = 4;

type Row = Record<string, unknown>;

function library(seed: number) {
  const rnd = seededRandom(seed);
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rnd() * xs.length)];
  const text = (n = 3) => Array.from({ length: n }, () => pick(WORDS)).join(' ');
  let stamp = 0;
  return {
    rnd,
    pick,
    text,
    /** A fresh id for rows made by a step. */
    next: () => ++stamp,
    rich: () => `<p>${text()} <strong>${text(1)}</strong></p>`,
  };
}

let cloud: MemoryCloud;
let serial = 0;

/** The owner columns of the open program's cloud rows. */
const owner = () => ({ workspace_id: db.getActiveScope().workspaceId });
const T = (t: string) => t.replace(/^sync_/, 'ws_');

function seedCloud(c: MemoryCloud, seed: number) {
  const g = library(seed);
  const o = owner();
  c.upsert(T('sync_subspecialties'), [0, 1, 2].map((s) => ({ ...o, id: `sub_${s}`, name: `Specialty ${g.text(1)}`, sort_order: s })));
  c.upsert(T('sync_surgeons'), Array.from({ length: SURGEONS }, (_, s) => ({ ...o, id: `dr_${s}`, name: `Dr ${g.text(1)} ${s}`, role: 'surgeon' })));
  for (let s = 0; s < SURGEONS; s++) c.setPairs(T('sync_surgeon_subspecialties'), o, `dr_${s}`, [`sub_${s % 3}`]);
  const procs: Row[] = [];
  const shared: Row[] = [];
  const overrides: Row[] = [];
  const steps: Row[] = [];
  const implants: Row[] = [];
  const instruments: Row[] = [];
  for (let p = 0; p < PROCEDURES; p++) {
    const id = `proc_${p}`;
    procs.push({ ...o, id, subspecialty_id: `sub_${p % 3}`, name: `Procedure ${p} ${g.text(1)}`, sort_order: p });
    shared.push({
      ...o,
      id,
      overview: g.rich(),
      indications: g.text(),
      evidence: JSON.stringify([{ id: p, title: g.text(), authors: 'Ng A', journal: 'JBJS', year: '2020', url: '', level: '', notes: g.rich() }]),
      video_links: JSON.stringify([{ id: 1000 + p, url: `https://v.example/${p}`, title: g.text(2) }]),
    });
    for (let s = 0; s < SURGEONS; s++) {
      if (g.rnd() < 0.4) continue;
      const key = `${id}__dr_${s}`;
      overrides.push({
        ...o,
        id: key,
        procedure_id: id,
        surgeon_id: `dr_${s}`,
        setup: g.rich(),
        operative_note: g.rich(),
        pearls: JSON.stringify([{ type: g.pick(['pearl', 'pitfall']), text: g.text(4) }]),
        postop: JSON.stringify({ DVT: g.text(2) }),
      });
      for (let k = 1; k <= 3; k++) {
        steps.push({ ...o, id: `${key}__${k}`, procedure_id: id, surgeon_id: `dr_${s}`, step_number: k, step_text: g.rich(), is_critical: 0, comment: '' });
      }
      implants.push({ ...o, id: `${key}__1`, procedure_id: id, surgeon_id: `dr_${s}`, implant_name: g.text(2), size: `${g.next()}`, sort_order: 0 });
      instruments.push({ ...o, id: `${key}__0`, procedure_id: id, surgeon_id: `dr_${s}`, name: `${g.text(1)} ${g.next()}`, category: g.text(1), sort_order: 0 });
    }
  }
  c.upsert(T('sync_procedures'), procs);
  c.upsert(T('sync_procedure_shared'), shared);
  c.upsert(T('sync_procedure_overrides'), overrides);
  c.upsert(T('sync_procedure_steps'), steps, { oneStamp: true });
  c.upsert(T('sync_implants'), implants);
  c.upsert(T('sync_instruments'), instruments);
  return g;
}

/** Every query answers from the index exactly what a scan of the vault answers. */
async function expectIndexEqualsScan(step: string) {
  await loadSearchLists();
  const lib = useStore.getState();
  const rows = await currentSearchRows();
  expect(rows, 'an index inside the shell').not.toBeNull();
  const scan = await readGlobalSearchInputs();
  for (const q of QUERIES) {
    expect(searchLibrary(q, lib, rows!), `${step}: "${q}"`).toEqual(buildGlobalSearchResults(q, lib, scan));
  }
}

const write = (work: () => Promise<unknown>) => applyWrite(useStore.getState, { write: work });

async function openProgram(id: string, userId = U) {
  await db.initDB({ kind: 'workspace', workspaceId: id, userId });
  db.setVaultPassphrase('device-secret');
}

/** Writes to a program's vault on its connection, as work that goes on after the switch away from it would. */
async function writeBehind(id: string, g: ReturnType<typeof library>) {
  const h = await db.openVault(db.workspaceVaultName(id));
  const ids = async (sql: string) => (await h.select<{ id: string | number }>(sql)).map((r) => r.id);
  const [procs, shared, steps] = await Promise.all([
    ids('SELECT id FROM procedures ORDER BY id'),
    ids('SELECT procedure_id AS id FROM procedure_shared ORDER BY procedure_id'),
    ids('SELECT id FROM procedure_steps ORDER BY id'),
  ]);
  if (procs.length > 0) await h.execute('UPDATE procedures SET name = ? WHERE id = ?', [`Away ${g.text(2)}`, g.pick(procs)]);
  if (shared.length > 0) await h.execute('UPDATE procedure_shared SET overview = ? WHERE procedure_id = ?', [`<p>${g.text(3)}</p>`, g.pick(shared)]);
  if (steps.length > 0) await h.execute('DELETE FROM procedure_steps WHERE id = ?', [g.pick(steps)]);
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
afterEach(() => {
  dropSearchIndex();
  vi.restoreAllMocks();
});

describe('the search index', () => {
  it.each([11, 29])('equals a plain scan through edits, deletes, pulls and program switches (seed %i)', async (seed) => {
    for (const level of ['warn', 'info', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    useStore.setState(initialStoreFields());
    setPendingEditProbe(null);
    const programs = [`index-a-${seed}-${++serial}`, `index-b-${seed}-${serial}`];
    const clouds = new Map<string, { cloud: MemoryCloud; g: ReturnType<typeof library> }>();
    for (const [k, id] of programs.entries()) {
      await openProgram(id);
      cloud = createMemoryCloud();
      configurePull({ source: cloud, reportStatus: () => undefined, pageSize: 1000 });
      clouds.set(id, { cloud, g: seedCloud(cloud, seed * 10 + k) });
      await pullAll(U);
    }
    let open = programs[1];
    const g = () => clouds.get(open)!.g;
    const c = () => clouds.get(open)!.cloud;
    const away = () => programs.find((p) => p !== open)!;
    const switchProgram = async () => {
      open = away();
      await openProgram(open);
      configurePull({ source: c(), reportStatus: () => undefined, pageSize: 1000 });
    };
    // Records that exist now (the lists are read again after every step).
    const proc = () => g().pick(useStore.getState().procedures).id;
    const surgeon = () => g().pick(useStore.getState().surgeons).id;
    await expectIndexEqualsScan('built');

    const steps: [string, () => Promise<unknown>][] = [
      ['overview edit', () => write(() => db.upsertSharedContent(proc(), { overview: g().rich() }))],
      ['override edit', () => write(() => db.upsertOverride(proc(), surgeon(), { setup: g().text(), pearls: [{ type: 'pearl', text: g().text(5) }] }))],
      ['steps rewritten', () => write(() => db.upsertSteps(proc(), surgeon(), [g().rich(), g().text()]))],
      ['steps emptied', () => write(() => db.upsertSteps(proc(), surgeon(), []))],
      ['implant added', () => write(() => db.addImplant(proc(), surgeon(), { implant_name: g().text(2), size: '7', detail: g().text(1) }))],
      [
        'implant deleted',
        async () => {
          const [row] = await db.rawQuery<{ id: number }>('SELECT id FROM implants ORDER BY random() LIMIT 1');
          if (row) await write(() => db.deleteImplant(row.id));
        },
      ],
      ['instrument added', () => write(() => db.addInstrumentToProcedure(proc(), surgeon(), `${g().text(1)} ${g().next()}`, g().text(1)))],
      ['procedure renamed', () => write(() => db.renameProcedure(proc(), `Renamed ${g().text(2)}`))],
      ['procedure created', () => write(() => db.createProcedure({ id: `new_${g().next()}`, subspecialtyId: 'sub_0', name: `Procedure ${g().text(1)}` }))],
      [
        'procedure deleted',
        () => (useStore.getState().procedures.length > 1 ? write(() => db.deleteProcedure(proc())) : Promise.resolve()),
      ],
      [
        'surgeon deleted',
        // One surgeon stays, so the steps that edit a surgeon's records keep one to edit.
        () => (useStore.getState().surgeons.length > 1 ? write(() => db.deleteSurgeon(surgeon())) : Promise.resolve()),
      ],
      ['guide added', () => write(() => db.addMedia({ procedureId: proc(), filePath: '/m/a.pdf', fileName: `${g().text(2)}.pdf`, context: 'technique_guide' }))],
      [
        'pull of edited texts',
        () => {
          const id = proc();
          c().upsert(T('sync_procedure_shared'), [{ ...owner(), id, overview: g().rich(), evidence: '[]', video_links: '[]' }]);
          c().upsert(T('sync_procedures'), [{ ...owner(), id, subspecialty_id: 'sub_1', name: `Pulled ${g().text(2)}`, sort_order: 0 }]);
          return pullAll(U);
        },
      ],
      [
        'pull of a new steps list',
        () => {
          const [id, s] = [proc(), surgeon()];
          const list = c().rows(T('sync_procedure_steps')).filter((r) => String(r.id).startsWith(`${id}__${s}__`));
          c().tombstone(T('sync_procedure_steps'), owner(), list.map((r) => String(r.id)));
          c().upsert(T('sync_procedure_steps'), [{ ...owner(), id: `${id}__${s}__1`, procedure_id: id, surgeon_id: s, step_number: 1, step_text: g().text(4), is_critical: 0, comment: '' }], { oneStamp: true });
          return pullAll(U);
        },
      ],
      [
        'pull of a deleted procedure',
        () => {
          c().tombstone(T('sync_procedures'), owner(), [proc()]);
          return pullAll(U);
        },
      ],
      ['program switch', () => switchProgram()],
      ['write to the program switched away from', () => writeBehind(away(), clouds.get(away())!.g)],
      [
        'the program switched away from opened again on a new connection, and written',
        async () => {
          const name = db.workspaceVaultName(away()) as DbName;
          await invoke('plugin:sql|close', { db: name });
          await invoke('plugin:sql|load', { db: name });
          await writeBehind(away(), clouds.get(away())!.g);
        },
      ],
      [
        'a switch away while a catch-up waits, and back',
        async () => {
          const left = open;
          await writeBehind(left, g());
          // The catch-up's read of the change log waits until the vault is let go, after the switch.
          let release!: () => void;
          let holding!: () => void;
          const held = new Promise<void>((r) => (holding = r));
          const hold = db.withVaultHeld(db.workspaceVaultName(left), () => {
            holding();
            return new Promise<void>((r) => (release = r));
          });
          await held;
          const waiting = currentSearchRows();
          await switchProgram();
          release();
          await hold;
          await waiting;
          await expectIndexEqualsScan('the other program, after the catch-up of the one left');
          await switchProgram();
        },
      ],
    ];

    const order = library(seed).rnd;
    // Every step once, in a seeded order, then seeded draws.
    const firsts = steps.map((step) => ({ step, key: order() })).sort((a, b) => a.key - b.key).map((x) => x.step);
    for (let k = 0; k < firsts.length + 36; k++) {
      const [name, run] = firsts[k] ?? steps[Math.floor(order() * steps.length)];
      await run();
      await expectIndexEqualsScan(`step ${k} (${name})`);
    }
  }, 600_000);
});

describe('the index of a program switched away from', () => {
  const signOut = () => {
    dropSearchIndex();
    return Promise.resolve();
  };
  it.each([
    ['answers again after a switch back', async () => undefined, true],
    ['is forgotten at sign-out', signOut, false],
    ['is forgotten when the vault key changes, even back', async () => db.setVaultPassphrase('another-secret'), false],
    ['is forgotten when another account opens that program', async (left: string) => openProgram(left, 'another-user'), false],
  ] as const)('%s', async (_case, between, kept) => {
    for (const level of ['warn', 'info', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    const [left, other] = [`kept-a-${++serial}`, `kept-b-${serial}`];
    await openProgram(left);
    const first = await currentSearchRows();
    await openProgram(other);
    await currentSearchRows();
    await between(left);
    await openProgram(other);
    await currentSearchRows();
    await openProgram(left);
    expect((await currentSearchRows()) === first).toBe(kept);
  });
});
