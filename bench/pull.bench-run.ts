// Pull figures against selvane-cloud over PostgreSQL, the vault on
// selvane-bridge-host: the first full pull of a library of 1,000 procedures
// with content for 2,000 procedure–surgeon pairs into an empty vault, and an
// incremental pull with nothing new — the first of a page life (every
// envelope of the pairs' lists and preferences opened to compare) and later
// ones. The pairs, preferences and lists are read whole on every pull, so an
// incremental pull reads some 16,000 rows. Prints figures, asserts nothing.
// Run with scripts/bench-cloud.sh.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../cloud/tests/helpers/cloud';
import * as db from '../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../src/db/testing/vaultTesting';
import { cloudPullSource, type QueryClient } from '../src/lib/pull/paging';
import { forgetEnvelopeMemo } from '../src/lib/pull/local';
import { configurePull, pullAll } from '../src/lib/sync';
import { installBridgeHost } from '../src/platform/testing/bridgeHost';

const SERVER = fileURLToPath(new URL('../build/cloud/selvane-cloud', import.meta.url));
const ready = existsSync(SERVER);

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let cloud: CloudServer;
let me: TestAccount;
let cloudRows = 0;

beforeAll(async () => {
  if (!ready) return;
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  cloud = await startCloud();
  me = await cloud.account('bench');
  const u = `'${me.id}'::uuid`;
  // 1,000 procedures in 10 specialties, 2 surgeons each: 2,000 pairs with an
  // override, 5 steps and 2 implants each.
  cloud.sql(`
    insert into public.sync_subspecialties (user_id, id, name, sort_order)
      select ${u}, 'sp' || g, 'Specialty ' || g, g from generate_series(1, 10) g;
    insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order)
      select ${u}, 'p' || g, 'sp' || (g % 10 + 1), 'Procedure ' || g, '[]', g from generate_series(1, 1000) g;
    insert into public.sync_procedure_shared (user_id, id, overview, indications, anatomy, evidence, video_links)
      select ${u}, 'p' || g, repeat('Overview text ', 20), 'Indications', 'Anatomy', '[]', '[]' from generate_series(1, 1000) g;
    insert into public.sync_surgeons (user_id, id, name, role)
      select ${u}, 's' || g, 'Surgeon ' || g, 'surgeon' from generate_series(1, 2) g;
    insert into public.sync_procedure_overrides (user_id, id, procedure_id, surgeon_id, setup, draping, postop, pearls, tourniquet)
      select ${u}, 'p' || p || '__s' || s, 'p' || p, 's' || s, 'Supine, bump under hip', 'Standard', '{}', '[]', 1
      from generate_series(1, 1000) p, generate_series(1, 2) s;
    insert into public.sync_procedure_steps (user_id, id, procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted)
      select ${u}, 'p' || p || '__s' || s || '__' || n, 'p' || p, 's' || s, n, 'Step ' || n || ' of the approach', 0, '', 0
      from generate_series(1, 1000) p, generate_series(1, 2) s, generate_series(1, 5) n;
    insert into public.sync_implants (user_id, id, procedure_id, surgeon_id, implant_name, size, detail, sort_order)
      select ${u}, 'p' || p || '__s' || s || '__' || n, 'p' || p, 's' || s, 'Implant ' || n, '5', '', n
      from generate_series(1, 1000) p, generate_series(1, 2) s, generate_series(1, 2) n;
  `);
  cloudRows = 10 + 1000 + 1000 + 2 + 2000 + 10_000 + 4000;
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: me.id });
  db.setVaultPassphrase('bench-device-secret');
  configurePull({ source: cloudPullSource(me.client as unknown as QueryClient) });
}, 300_000);
afterAll(async () => {
  await cloud?.stop();
});

it.skipIf(!ready)('pull figures', async () => {
  const t0 = performance.now();
  await pullAll(me.id);
  const full = (performance.now() - t0) / 1000;
  const [{ n }] = await db.rawQuery<{ n: number }>('SELECT COUNT(*) AS n FROM procedure_steps');
  console.log(`[bench] pull: first full pull of ${cloudRows} cloud rows (1,000 procedures, 2,000 pairs; ${n} steps in the vault): ${full.toFixed(2)} s, ${Math.round(cloudRows / full)} rows/s (aim: under 10 s)`);
  forgetEnvelopeMemo();
  const t1 = performance.now();
  await pullAll(me.id);
  console.log(`[bench] pull: first incremental pull of a page life, nothing new: ${(performance.now() - t1).toFixed(1)} ms`);
  const times: number[] = [];
  for (let k = 0; k < 7; k++) {
    const t = performance.now();
    await pullAll(me.id);
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  console.log(`[bench] pull: incremental pull with nothing new: median ${times[3].toFixed(1)} ms, worst ${times[6].toFixed(1)} ms (aim: under 150 ms)`);
});
