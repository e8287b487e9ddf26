// The research figures: BibTeX of a long reference list (the goal is well
// under 20 ms, so the export never waits on it), a burst of notes drafts of
// one procedure through the content writer (how many vault writes it makes
// and how long it takes to settle), and staging a 100 MB paper (MB/s).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { stagePickedFile } from '../../src/platform/files';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { bibtexList } from '../../src/research/bibtex';
import { contentWritesSettled, writeProcedureContent } from '../../src/research/contentWriter';
import type { EvidenceRef } from '../../src/research/records';
import { cancelPendingEdits, useStore } from '../../src/store';
import { figure, measure } from '../text/input';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const folder = mkdtempSync(join(tmpdir(), 'selvane-bench-research-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

it('prints the research figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const refs: EvidenceRef[] = Array.from({ length: 1000 }, (_, i) => ({
    id: 1_700_000_000_000 + i,
    title: `Outcomes of {revision} arthroplasty, cohort ${i}`,
    authors: 'Kestrin J, Faddon B, Ørsted K, et al.',
    journal: 'Journal of Bone and Joint Surgery',
    year: i % 7 === 0 ? '2019, Epub' : '2021',
    url: `https://doi.org/10.1000/jbjs.${i}`,
    level: 'Level II',
    notes: '<p>Long-term follow-up of a large cohort; see the table for {subgroups}.</p>'.repeat(3),
  }));
  const text = bibtexList(refs);
  figure(`bibtexList: 1,000 references (${(text.length / 1024).toFixed(0)} KB)`, measure(() => bibtexList(refs), 30));

  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: 'bench-research' });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.upsertSharedContent('tka', { evidence: refs.slice(0, 50), overview: '<p>overview</p>' });
  useStore.setState({ selectedProcId: 'tka', sharedContent: await db.getSharedContentFull('tka') });
  const writes = vi.spyOn(db, 'upsertSharedContent');
  const start = performance.now();
  await Promise.all(
    Array.from({ length: 100 }, (_, i) => writeProcedureContent('tka', 'tab', { kind: 'setNotes', notes: `<p>draft ${i} ${'x'.repeat(i * 20)}</p>` })),
  );
  await contentWritesSettled();
  const settled = performance.now() - start;
  console.log(`[bench] writer: 100 notes drafts of one procedure         ${writes.mock.calls.length} vault writes, settled in ${settled.toFixed(1)} ms`);
  cancelPendingEdits();

  const MB = 1_048_576;
  const source = join(folder, 'big paper.pdf');
  writeFileSync(source, Buffer.alloc(100 * MB, 0x25));
  // As if chosen in the open dialog: the file scope admits it for the copy.
  await bridge.host.pickPath(source);
  const t0 = performance.now();
  await stagePickedFile(source, 'big paper.pdf');
  const ms = performance.now() - t0;
  console.log(`[bench] staging a 100 MB paper                        ${ms.toFixed(0)} ms, ${((100 * 1000) / ms).toFixed(0)} MB/s`);
});
