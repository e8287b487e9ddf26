// Many clients at once on loopback: no request fails and every acknowledged
// write can be read back. Bounded in clients and time; the figures are the
// benchmark's business (bench/cloud.bench-run.ts).
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startCloud, type CloudServer } from './helpers/cloud';
import { runLoad } from './helpers/load';

let cloud: CloudServer;
beforeAll(async () => {
  cloud = await startCloud({ SELVANE_CLOUD_DB_POOL: '16' });
});
afterAll(async () => {
  await cloud?.stop();
});

it('50 concurrent clients upserting and reading lose no acknowledged row and see no error', async () => {
  const result = await runLoad(cloud, 50, 8);
  expect(result.acknowledged).toBeGreaterThan(0);
  expect({ errors: result.errors, lost: result.lost }).toEqual({ errors: 0, lost: 0 });
}, 120_000);
