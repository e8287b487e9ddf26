// Global search figures on a large library, encrypted, on the real SQL family
// through selvane-bridge-host: the vault reads of a search without the index
// (decryption included), the build of the search index, the matching, and the
// whole search as the store runs it (from the index, after a write it must
// take up), for a query with hits in every group and for one with none. Per procedure: 5
// surgeons with 15 steps, an override (positioning, operative note, X-ray and
// post-op texts, 3 pearls, 2 CPT entries), 3 implants and 5 instruments each.
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { buildGlobalSearchResults } from '../../src/lib/globalSearch';
import { currentSearchRows } from '../../src/lib/searchIndex';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { readGlobalSearchInputs, useStore } from '../../src/store';
import { benchRow, under } from '../figures';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const PROCEDURES = Number(process.env.SEARCH_BENCH_PROCEDURES ?? 1000);
const SURGEONS = 5;
const STEPS = 15;
const SPECIALTIES = 10;
const MEDIA = Math.round((300 * PROCEDURES) / 1000);
const NOTE_PAGES = Math.round((200 * PROCEDURES) / 1000);
const SECTIONS = Math.max(2, Math.round((40 * PROCEDURES) / 1000));
// One record in fifty of every kind holds the word the "every group" query looks for.
const MARK = (i: number) => (i % 50 === 0 ? ' zephyr' : '');

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time<T>(fn: () => Promise<T> | T): Promise<[number, T]> {
  const t0 = performance.now();
  const value = await fn();
  return [performance.now() - t0, value];
}

async function runs(n: number, fn: () => Promise<unknown> | unknown): Promise<number[]> {
  const out: number[] = [];
  for (let k = 0; k < n; k++) out.push((await time(fn))[0]);
  return out;
}

async function buildLibrary(): Promise<void> {
  for (let s = 0; s < SPECIALTIES; s++) await db.createSubspecialty({ id: `sub_${s}`, name: `Specialty ${s}`, sortOrder: s });
  for (let s = 0; s < SURGEONS; s++) await db.createSurgeon({ id: `surg_${s}`, name: `Dr. Surgeon ${s}${MARK(s)}`, subspecialtyId: `sub_${s}` });
  for (let p = 0; p < PROCEDURES; p++) {
    const proc = `proc_${p}`;
    await db.createProcedure({ id: proc, subspecialtyId: `sub_${p % SPECIALTIES}`, name: `Procedure ${p}${MARK(p)}` });
    await db.upsertSharedContent(proc, {
      overview: `<p>Overview of <strong>procedure ${p}</strong>: exposure, reduction and fixation.</p>`,
      indications: '<ul><li>Displaced fracture</li><li>Failed conservative care</li></ul>',
      anatomy: '<p>Neurovascular structures at risk.</p>',
      general_notes: '',
      evidence: [{ id: p, title: `Outcomes paper ${p}${MARK(p)}`, authors: 'Smith J, Lee K', journal: 'JBJS', year: '2020', url: '', level: 'II', notes: '<p>Registry data</p>' }],
      video_links: [{ id: p, url: `https://video.example/${p}`, title: `Approach video ${p}${MARK(p)}` }],
    });
    for (let s = 0; s < SURGEONS; s++) {
      const surg = `surg_${s}`;
      await db.upsertOverride(proc, surg, {
        setup: '<p>Supine with a <strong>bump</strong> under the hip.</p>',
        draping: 'Extremity drape',
        selected_position: 'Supine',
        operative_note: '<p>The patient was brought to the operating room. '.repeat(6) + '</p>',
        xray_preop_notes: 'AP and lateral views',
        xray_postop_notes: 'Check alignment',
        postop: { weightbearing: 'WBAT', DVT: 'Aspirin 81 mg twice daily', followup: '2 weeks' },
        pearls: [
          { type: 'pearl', text: '<p>Protect the <em>nerve</em> during exposure.</p>' },
          { type: 'pitfall', text: 'Avoid overdrilling the far cortex.' },
          { type: 'pearl', text: 'Confirm length before final fixation.' },
        ],
        custom_cpt: [
          { code: '27447', name: 'Custom code one' },
          { code: '27486', name: 'Custom code two' },
        ],
      });
      await db.upsertSteps(proc, surg, Array.from({ length: STEPS }, (_, i) => `<p>Step ${i + 1}: <span style="color:red">expose</span> and protect the structures</p>`));
      for (let i = 0; i < 3; i++) await db.addImplant(proc, surg, { implant_name: `Implant ${i}`, size: `${i + 6}`, detail: 'Cemented' });
      for (let i = 0; i < 5; i++) await db.addInstrumentToProcedure(proc, surg, `Instrument ${(p + i) % 300}`, 'General');
    }
  }
  for (let m = 0; m < MEDIA; m++) {
    const context = ['technique_guide', 'postop_protocol', 'evidence', 'videos'][m % 4];
    const name = context === 'videos' ? `Clip ${m}${MARK(m)}.mp4` : `Document ${m}${MARK(m)}.pdf`;
    await db.addMedia({ procedureId: `proc_${m % PROCEDURES}`, filePath: `/media/${name}`, fileName: name, context });
  }
  for (let s = 0; s < SECTIONS; s++) {
    const type = s % 2 ? 'video' : 'evidence';
    await db.createCustomSection({ id: `cs_${s}`, name: `Section ${s}`, sortOrder: s, sectionType: type });
    if (type === 'evidence') {
      await db.saveCustomSectionContent(`cs_${s}`, { evidence: [{ id: 10_000 + s, title: `Review ${s}`, authors: 'Ng A', journal: 'Lancet', year: '', url: '', level: '', notes: '' }], notes: '<p>Section notes</p>' });
    } else {
      await db.saveVideoCustomSectionContent(`cs_${s}`, { videoLinks: [{ id: 10_000 + s, url: `https://video.example/s${s}`, title: `Section clip ${s}` }] });
    }
  }
  await db.createNoteSection({ id: 'ns_0', name: 'Notes' });
  for (let n = 0; n < NOTE_PAGES; n++) {
    await db.createNotePage({ id: `np_${n}`, sectionId: 'ns_0', title: `Page ${n}${MARK(n)}` });
    const content = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Call night handover list. '.repeat(10) }] }] };
    await db.updateNotePage(`np_${n}`, { content: JSON.stringify(content) });
  }
}

async function loadStoreLists(): Promise<void> {
  const [subspecialties, procedures, surgeons, customSections, noteSections, notePages] = await Promise.all([
    db.getSubspecialties(),
    db.getProcedures(),
    db.getSurgeons(),
    db.getCustomSections(),
    db.getNoteSections(),
    db.getAllNotePages(),
  ]);
  useStore.setState({ subspecialties, procedures, surgeons, customSections, noteSections, notePages });
}

// Taken before the vault's own log lines are silenced below.
const print = console.log.bind(console);

it('prints the global search figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  db.setVaultPassphrase('bench-device-secret');
  await db.initDB({ kind: 'workspace', workspaceId: `search-bench-${process.pid}`, userId: 'bench-user' });
  const [built] = await time(buildLibrary);
  await loadStoreLists();

  const reads = await runs(5, readGlobalSearchInputs);
  const inputs = await readGlobalSearchInputs();
  const [indexBuilt] = await time(currentSearchRows);
  const lines = [
    `library: ${PROCEDURES} procedures × ${SURGEONS} surgeons × ${STEPS} steps = ${inputs.steps.length} encrypted steps, ` +
      `${inputs.overrides.length} overrides, ${inputs.implants.length} implants, ${inputs.instruments.length} instruments, ` +
      `${inputs.media.length} media rows, ${NOTE_PAGES} note pages, ${SECTIONS} custom sections; built in ${(built / 1000).toFixed(1)} s`,
    `reads of one search without the index (decryption included): median ${ms(median(reads))} of ${reads.length}`,
    `search index built from the whole vault in ${ms(indexBuilt)}`,
  ];
  let edits = 0;
  // Each search follows a step edit, which the index takes up first (one procedure's rows read again); the edit is not timed.
  const afterStepEdits = async (query: string) => {
    const out: number[] = [];
    for (let k = 0; k < 10; k++) {
      edits++;
      await db.upsertSteps(`proc_${edits % PROCEDURES}`, 'surg_0', [`<p>Step edited ${edits}</p>`]);
      out.push((await time(() => useStore.getState().runGlobalSearch(query)))[0]);
    }
    return out;
  };
  for (const [label, query] of [
    ['hits in every group', 'zephyr'],
    ['no hit', 'quixotic'],
  ] as const) {
    const results = buildGlobalSearchResults(query, useStore.getState(), inputs)!;
    const counts = Object.entries(results).map(([g, hits]) => `${g} ${hits.length}`).join(', ');
    const matching = await runs(10, () => buildGlobalSearchResults(query, useStore.getState(), inputs));
    const total = await runs(20, () => useStore.getState().runGlobalSearch(query));
    const afterEdit = await afterStepEdits(query);
    benchRow(`global search (${label}, bridge host)`, under(100), total);
    benchRow(`global search after a step edit (${label}, bridge host)`, under(100), afterEdit);
    lines.push(
      `"${query}" (${label}: ${counts}): matching median ${ms(median(matching))} of ${matching.length} (aim < 50 ms); ` +
        `whole search median ${ms(median(total))} of ${total.length}; after a step edit median ${ms(median(afterEdit))}`,
    );
  }
  print(['', '[bench] global search', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
