/**
 * The shell on its own, for the window benchmarks of the view switches: the
 * page's vault gets `procedures` procedures (default 1,000) in 10
 * specialties, `surgeons` surgeons (default 20) and, for the procedures a
 * benchmark opens (every 37th), two surgeons' preferences and steps; the
 * first `favorites` procedures (default 200) are starred. The shell stands
 * behind the root's gates, as in the app (a procedure load shows the loading
 * skeleton). The store is reachable as `window.selvaneStore`.
 */
import { useEffect, useState } from 'react';
import { batchUpdateProcedureSortOrder, createProcedure, createSubspecialty, createSurgeon, upsertOverride, upsertSharedContent, upsertSteps } from '../../db';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { RootScreens } from '../App';

const SPECIALTIES = 10;

async function seed(procedures: number, surgeons: number, favorites: number): Promise<void> {
  await useStore.getState().initApp();
  for (let k = 0; k < SPECIALTIES; k++) await createSubspecialty({ id: `bench_sub${k}`, name: `Bench Specialty ${k}`, sortOrder: 100 + k });
  for (let s = 0; s < surgeons; s++) await createSurgeon({ id: `bench_dr${s}`, name: `Dr. Bench ${s}`, subspecialtyId: `bench_sub${s % SPECIALTIES}` });
  const order: { id: string; sortOrder: number }[] = [];
  for (let p = 0; p < procedures; p++) {
    const id = `bench_p${p}`;
    await createProcedure({ id, subspecialtyId: `bench_sub${p % SPECIALTIES}`, name: `Bench procedure ${p}`, cptCodes: ['27447'] });
    order.push({ id, sortOrder: p });
    if (p % 37 !== 0) continue;
    await upsertSharedContent(id, { overview: `Overview of procedure ${p}. `.repeat(8), indications: 'Indications text', anatomy: 'Anatomy text' });
    for (const s of [p % surgeons, (p + 7) % surgeons]) {
      const surgeon = `bench_dr${s}`;
      await upsertOverride(id, surgeon, { setup: 'Supine, tourniquet.', draping: 'Extremity drape.', pearls: [{ type: 'pearl', text: 'Check tracking.' }], postop: { DVT: 'Aspirin' } });
      await upsertSteps(id, surgeon, Array.from({ length: 15 }, (_, i) => ({ step_text: `Step ${i + 1} of ${id}`, is_critical: i % 4 === 0 ? 1 : 0 })));
    }
  }
  await batchUpdateProcedureSortOrder(order);
  await useStore.getState().refreshCatalog();
  const listed = useStore.getState().procedures.filter((p) => p.id.startsWith('bench_p'));
  useStore.setState({
    isAuthenticated: true,
    selectedProcId: null,
    activeNav: 'procedures',
    favorites: listed.slice(0, favorites).map((p, i) => ({ procId: p.id, surgeonId: i % 2 ? `bench_dr${i % surgeons}` : null })),
  });
}

export default function AppShellHost({ params }: HostProps) {
  const [ready, setReady] = useState<string | null>(null);
  useEffect(() => {
    (window as { selvaneStore?: typeof useStore }).selvaneStore = useStore;
    const count = (name: string, fallback: number) => Number(params.get(name) ?? fallback);
    seed(count('procedures', 1000), count('surgeons', 20), count('favorites', 200)).then(
      () => setReady('ok'),
      (e: unknown) => setReady(e instanceof Error ? e.message : String(e)),
    );
  }, [params]);
  if (ready === null) return <p>Preparing…</p>;
  if (ready !== 'ok') return <p role="alert">{ready}</p>;
  return (
    <>
      <span data-host-ready="" hidden />
      <RootScreens />
    </>
  );
}
