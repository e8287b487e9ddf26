// Store figures on the 1,000-procedure bench library, on the real SQL family
// through selvane-bridge-host: start-up until `loading` is false, one
// procedure load, a switch to a program and back, and the full backfill.
// The cloud is a loopback fixture that answers every read with no rows.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, it, vi } from 'vitest';
import type { LocalCloud } from '../../src/lib/testing/localCloud';
import { openPage, type Page } from '../../src/store/testing/page';
import { buildLibrary, PROCEDURES, SURGEONS } from '../repos/library';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time(fn: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

let server: Server;
let cloud: LocalCloud;
beforeAll(async () => {
  server = createServer((_req, res) => res.writeHead(200, { 'content-type': 'application/json' }).end('[]'));
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  cloud = { server: { url, anonKey: 'bench-anon-key' } } as unknown as LocalCloud;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

it('prints the store figures', async () => {
  const quiet = () => {
    for (const k of ['log', 'info', 'warn', 'error'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  };
  quiet();
  let page: Page = await openPage({ cloud });
  await page.db.initDB();
  const built = await time(() => buildLibrary(page.db));

  const starts: number[] = [];
  for (let k = 0; k < 5; k++) {
    page = await page.reload();
    quiet();
    starts.push(await time(() => page.store.getState().initApp()));
  }
  const get = () => page.store.getState();

  // Where start-up time goes: opening the vault (migrations checked, repair guards) and the library load.
  const opens: number[] = [];
  const libraryLoads: number[] = [];
  for (let k = 0; k < 3; k++) {
    page = await page.reload();
    quiet();
    opens.push(await time(() => page.db.initDB()));
    libraryLoads.push(await time(() => get()._loadScopeData()));
  }

  const loads: number[] = [];
  for (let k = 0; k < 20; k++) {
    const p = (k * 37) % PROCEDURES;
    const proc = `proc_${p}`;
    const surgeon = `surg_${p % SURGEONS}`;
    page.store.setState({ selectedProcId: proc, activeSurgeonId: surgeon });
    loads.push(await time(() => get().loadProcedureData(proc, surgeon)));
  }

  const switches: number[] = [];
  for (let k = 0; k < 6; k++) {
    switches.push(
      await time(async () => {
        await get().setActiveScope({ kind: 'workspace', workspaceId: 'bench-program', name: 'Bench Program' });
        await get().setActiveScope({ kind: 'personal' });
      }),
    );
  }

  page.store.setState({ authUser: { id: 'bench-user', email: 'bench@example.com', name: '', role: '' } });
  const backfill = await time(() => get()._pushFullBackfill('bench-user'));
  const [{ n }] = await page.db.getActiveHandle().select<{ n: number }>('SELECT COUNT(*) AS n FROM sync_outbox');
  await page.close();

  const lines = [
    `library: ${PROCEDURES} procedures, ${SURGEONS} surgeons, ${PROCEDURES * 2} pairs; built in ${(built / 1000).toFixed(1)} s`,
    `initApp until loading is false (signed out, default vault): median ${ms(median(starts))} of ${starts.length} (aim < 300 ms)`,
    `  of which the vault open (initDB) median ${ms(median(opens))}, the library load with the first procedure median ${ms(median(libraryLoads))}`,
    `loadProcedureData (eight reads, one update): median ${ms(median(loads))} of ${loads.length} (aim < 30 ms)`,
    `switch to a program and back: first ${ms(switches[0])} (the program vault is made), then median ${ms(median(switches.slice(1)))} of ${switches.length - 1} (aim < 200 ms)`,
    `full backfill: ${Number(n)} changes queued in ${(backfill / 1000).toFixed(1)} s (${ms(backfill / Math.max(1, Number(n)))} per change)`,
  ];
  process.stdout.write(['', '[bench] store', ...lines.map((l) => `  ${l}`), ''].join('\n') + '\n');
});
