// "Export All" and its import into an empty vault, for a library of 200
// procedures, 20 surgeons and 1,000 embedded files, on the real SQL family
// through selvane-bridge-host. Figures: time of the export (records built and
// the file's text written), time of the import, file size, and the peak
// resident memory of this process while each runs (Node stands in for the
// page's engine; treat the memory as a guide). The file size defaults to
// 20 KB each (SELVANE_BENCH_FILE_KB).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../src/store';
import { buildProcedureTemplate, importTemplates, surgeonNameMap, templateFileText, type TemplateRecord } from '../../src/transfer/templates';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const PROCEDURES = 200;
const SURGEONS = 20;
const FILES = 1000;
const FILE_KB = Number(process.env.SELVANE_BENCH_FILE_KB ?? 20);
const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;
const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

/** Runs `fn`, sampling the resident memory every 20 ms; answers its time and the peak. */
async function measure<T>(fn: () => Promise<T>): Promise<{ value: T; ms: number; peak: number }> {
  let peak = process.memoryUsage().rss;
  const timer = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
  const t0 = performance.now();
  try {
    const value = await fn();
    return { value, ms: performance.now() - t0, peak: Math.max(peak, process.memoryUsage().rss) };
  } finally {
    clearInterval(timer);
  }
}

async function seed(): Promise<void> {
  const folder = join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media', 'bench');
  mkdirSync(folder, { recursive: true });
  await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
  for (let k = 0; k < SURGEONS; k++) await db.createSurgeon({ id: `dr_s${k}`, name: `Surgeon ${k}` });
  const bytes = new Uint8Array(FILE_KB * 1024).map((_, i) => (i * 31) % 251);
  let file = 0;
  for (let p = 0; p < PROCEDURES; p++) {
    const id = `proc_${p}`;
    await db.createProcedure({ id, subspecialtyId: 'knee', name: `Procedure ${p}`, cptCodes: ['27447'] });
    await db.upsertSharedContent(id, { overview: `Overview ${p}`, indications: 'Indications' });
    for (const k of [p % SURGEONS, (p + 7) % SURGEONS]) {
      const sid = `dr_s${k}`;
      await db.upsertOverride(id, sid, { setup: `Setup ${p}`, postop: { PT: '2 weeks' }, pearls: [{ type: 'pearl', text: 'Go slow' }] });
      await db.upsertSteps(id, sid, ['One', 'Two', 'Three', 'Four', 'Five']);
      await db.addInstrumentToProcedure(id, sid, `Retractor ${k}`, 'Soft tissue');
      await db.addImplant(id, sid, { implant_name: 'Screw', size: '4.5' });
    }
    for (let f = 0; f < FILES / PROCEDURES; f++, file++) {
      const path = join(folder, `f${file}.png`);
      writeFileSync(path, bytes);
      await db.addMedia({ procedureId: id, surgeonId: f % 2 ? `dr_s${p % SURGEONS}` : null, filePath: path, fileName: `image_${f}.png`, context: 'xrays' });
    }
  }
}

it('prints the template export and import figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: 'acct-bench-templates-a' });
  db.setVaultPassphrase('device-secret');
  await seed();

  const exported = await measure(async () => {
    const [procedures, subspecialties, surgeons] = await Promise.all([db.getProcedures(), db.getSubspecialties(), db.getSurgeons()]);
    const records: TemplateRecord[] = [];
    for (const p of procedures) records.push(await buildProcedureTemplate(p, subspecialties, surgeonNameMap(surgeons), null, []));
    return templateFileText({ version: '1.0', app: 'Selvane', exported_at: new Date().toISOString(), procedures: records });
  });
  const text = exported.value;

  await db.initDB({ kind: 'personal', userId: 'acct-bench-templates-b' });
  db.setVaultPassphrase('device-secret');
  const imported = await measure(() => importTemplates([JSON.parse(text) as unknown]));

  console.log(
    [
      '',
      `[bench] templates: ${PROCEDURES} procedures, ${SURGEONS} surgeons, ${FILES} files of ${FILE_KB} KB`,
      `  export all: ${s(exported.ms)}, file ${mb(text.length)}, peak RSS ${mb(exported.peak)}`,
      `  import into an empty vault: ${s(imported.ms)}, peak RSS ${mb(imported.peak)}, ${imported.value.imported} procedures, ${imported.value.errors.length} problems`,
      '',
    ].join('\n'),
  );
});
