/**
 * The sidebar's long lists on their own, for the browser tests and
 * benchmarks, in a panel as tall as the page:
 * - `list=procedures`: the procedure tree over `procedures` (default 1,000) in
 *   10 specialties, the first holding 200, written to the page's vault, every
 *   specialty expanded;
 * - `list=surgeons`: the surgeon list of `surgeons` (default 200) in 5 specialties;
 * - `list=evidence-home`: the evidence library home over 1,000 procedures in
 *   20 specialties with 5 references each and 2,000 papers.
 * The store is reachable as `window.__selvaneStore` so a benchmark can time
 * its actions until the list shows their effect.
 */
import { useEffect, useState } from 'react';
import { batchUpdateProcedureSortOrder, createProcedure, createSubspecialty, type EvidenceLibraryRow, type MediaItem, type Surgeon } from '../../db';
import { EvidenceLibraryHome } from '../../research/library/LibraryHome';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { ProcedureTree } from './ProcedureTree';
import { SidebarListsProvider } from './sidebarLists';
import { SurgeonList } from './SurgeonList';

const WORDS = ['Knee', 'Hip', 'Shoulder', 'Elbow', 'Wrist', 'Ankle', 'Spine', 'Hand', 'Foot', 'Pelvis'];

async function seedProcedures(total: number): Promise<void> {
  const first = Math.min(200, total);
  const rest = total - first;
  const order: { id: string; sortOrder: number }[] = [];
  for (let k = 0; k < 10; k++) {
    await createSubspecialty({ id: `sub${k}`, name: `${WORDS[k]} Surgery`, sortOrder: k + 1 });
    const size = k === 0 ? first : Math.floor(rest / 9) + (k - 1 < rest % 9 ? 1 : 0);
    for (let i = 0; i < size; i++) {
      await createProcedure({ id: `p${k}_${i}`, subspecialtyId: `sub${k}`, name: `${WORDS[(k + i) % 10]} procedure ${k}-${i}` });
      order.push({ id: `p${k}_${i}`, sortOrder: (i + 1) * 10 });
    }
  }
  await batchUpdateProcedureSortOrder(order);
  await useStore.getState().refreshCatalog();
  // Only the seeded catalogue shows, without the page vault's sample procedures.
  const s = useStore.getState();
  const seeded = new Set(WORDS.map((_, k) => `sub${k}`));
  useStore.setState({
    subspecialties: s.subspecialties.filter((x) => seeded.has(x.id)),
    procedures: s.procedures.filter((p) => seeded.has(p.subspecialty_id)),
    selectedProcId: null,
    activeNav: 'procedures',
    openSpecialties: Object.fromEntries([...seeded].map((id) => [id, true])),
  });
}

function seedSurgeons(total: number): void {
  useStore.setState({
    subspecialties: Array.from({ length: 5 }, (_, i) => ({ id: `s${i}`, name: `Specialty ${i}`, sort_order: i })) as never,
    surgeons: Array.from(
      { length: total },
      (_, i) => ({ id: `dr_${i}`, name: `Dr Surgeon ${i} Lastname`, role: 'surgeon', primary_specialty_id: `s${i % 5}`, subspecialty_ids: [], photo_path: null }) as Surgeon,
    ),
  });
}

function homeData() {
  const subspecialties = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, name: `Subspecialty ${i}`, sort_order: i })) as never;
  const procedures = Array.from({ length: 1000 }, (_, i) => ({ id: `p${i}`, name: `Procedure ${i}`, subspecialty_id: `s${i % 20}` }));
  const libraryData: EvidenceLibraryRow[] = procedures.map((p, i) => ({
    procedure_id: p.id,
    evidence: Array.from({ length: 5 }, (_, k) => ({ id: i * 10 + k, title: `Study ${k}`, level: `Level ${(k % 4) + 1}` })) as never,
    evidence_notes: '',
    procedure_name: p.name,
    subspecialty_id: p.subspecialty_id,
  }));
  const media = Array.from({ length: 2000 }, (_, i) => ({ id: i + 1, procedure_id: `p${i % 1000}`, file_name: `Paper ${i}.pdf`, context: 'evidence' }) as MediaItem);
  return { subspecialties, procedures, libraryData, media };
}

function EvidenceHome() {
  const [data] = useState(homeData);
  const [search, setSearch] = useState('');
  return (
    <EvidenceLibraryHome
      subspecialties={data.subspecialties}
      procedures={data.procedures}
      libraryData={data.libraryData}
      allEvidenceMedia={data.media}
      customSections={[]}
      customSectionCounts={{}}
      onSelectProc={() => undefined}
      onSelectCustomSection={() => undefined}
      librarySearch={search}
      setLibrarySearch={setSearch}
    />
  );
}

export default function SidebarListsHost({ params }: HostProps) {
  const list = params.get('list') ?? 'procedures';
  const [ready, setReady] = useState(false);
  useEffect(() => {
    (window as unknown as { __selvaneStore: typeof useStore }).__selvaneStore = useStore;
    void (async () => {
      if (list === 'procedures') await seedProcedures(Number(params.get('procedures') ?? 1000));
      if (list === 'surgeons') seedSurgeons(Number(params.get('surgeons') ?? 200));
      setReady(true);
    })();
  }, [list, params]);
  if (!ready) return <div>Preparing…</div>;
  if (list === 'evidence-home') {
    return (
      <div data-bench-ready="" style={{ height: '100vh' }}>
        <EvidenceHome />
      </div>
    );
  }
  return (
    <aside className="sidebar" aria-label="Sidebar" data-bench-ready="" style={{ height: '100vh' }}>
      <div className="sidebar-panel" data-panel={list}>
        <SidebarListsProvider>{list === 'procedures' ? <ProcedureTree /> : <SurgeonList />}</SidebarListsProvider>
      </div>
    </aside>
  );
}
