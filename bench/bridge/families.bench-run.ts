// sql|select of 10,000 rows through the bridge against the sqlite3 shell on
// the same file, and a 10 MB fs|write_file / fs|read_file round trip.
// The host carries bytes as Base64 in JSON lines, so its fs figures are a
// lower bound for the desktop window's raw-body transport.
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { it } from 'vitest';
import { invoke } from '../../src/platform/bridge';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';

const bridge = installBridgeHost();
const ROWS = 10_000;
const RUNS = 7;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function timed(fn: () => Promise<unknown> | unknown): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

it('sql|select of 10,000 rows', async () => {
  const db = 'sqlite:bench.db' as const;
  await invoke('plugin:sql|load', { db });
  await invoke('plugin:sql|execute', {
    db,
    query: 'CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, r REAL, note TEXT)',
  });
  await invoke('plugin:sql|execute', { db, query: 'BEGIN' });
  for (let start = 0; start < ROWS; start += 100) {
    const values: (string | number)[] = [];
    for (let i = start; i < start + 100; i++) values.push(`procedure ${i}`, i, i / 7, 'a note of some length '.repeat(3));
    const placeholders = Array.from({ length: 100 }, () => '(?, ?, ?, ?)').join(', ');
    await invoke('plugin:sql|execute', { db, query: `INSERT INTO t (name, n, r, note) VALUES ${placeholders}`, values });
  }
  await invoke('plugin:sql|execute', { db, query: 'COMMIT' });

  const query = 'SELECT * FROM t';
  const bridgeMs: number[] = [];
  for (let i = 0; i < RUNS; i++) bridgeMs.push(await timed(() => invoke('plugin:sql|select', { db, query })));
  const file = join(bridge.host.home, '.config', 'com.selvane.app', 'bench.db');
  const shellMs: number[] = [];
  for (let i = 0; i < RUNS; i++)
    shellMs.push(await timed(() => execFileSync('sqlite3', ['-json', file, query], { maxBuffer: 1 << 28 })));

  const b = median(bridgeMs);
  const s = median(shellMs);
  console.log(`[bench] sql|select ${ROWS} rows through the bridge: ${b.toFixed(1)} ms, ${Math.round((ROWS / b) * 1000)} rows/s`);
  console.log(`[bench] sqlite3 -json shell, same query and file: ${s.toFixed(1)} ms, ${Math.round((ROWS / s) * 1000)} rows/s`);
  console.log(`[bench] ratio bridge / shell: ${(b / s).toFixed(2)}x (aim: within 3x)`);
});

it('fs write_file and read_file of 10 MB', async () => {
  const size = 10 * 1024 * 1024;
  const data = new Uint8Array(randomBytes(size));
  const path = 'bench.bin';
  await invoke('plugin:fs|mkdir', { path: '', options: { baseDir: 15, recursive: true } });
  const writeMs: number[] = [];
  const readMs: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    writeMs.push(await timed(() => invoke('plugin:fs|write_file', { path, data, options: { baseDir: 15 } })));
    readMs.push(await timed(() => invoke('plugin:fs|read_file', { path, options: { baseDir: 15 } })));
  }
  const mb = size / (1024 * 1024);
  const w = median(writeMs);
  const r = median(readMs);
  console.log(`[bench] fs|write_file 10 MB: ${w.toFixed(1)} ms, ${(mb / (w / 1000)).toFixed(0)} MB/s`);
  console.log(`[bench] fs|read_file 10 MB: ${r.toFixed(1)} ms, ${(mb / (r / 1000)).toFixed(0)} MB/s`);
  console.log(`[bench] round trip: ${(w + r).toFixed(1)} ms, ${((2 * mb) / ((w + r) / 1000)).toFixed(0)} MB/s`);
});
