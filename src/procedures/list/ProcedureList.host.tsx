/**
 * The procedure list on its own in a main pane, for the browser tests and
 * benchmarks: `procedures` procedures (default 1,000) in 10 specialties of
 * 100 (the first two names are "Knee procedure 0-0" and "Hip procedure 0-1"),
 * 20 surgeons, in the store only. The store is reachable as
 * `window.__selvaneStore`.
 */
import { useState } from 'react';
import type { Procedure, Subspecialty, Surgeon } from '../../db';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { ProcedureList } from './ProcedureList';

const WORDS = ['Knee', 'Hip', 'Shoulder', 'Elbow', 'Wrist', 'Ankle', 'Spine', 'Hand', 'Foot', 'Pelvis'];

function seed(total: number): void {
  const subspecialties = WORDS.map((w, k) => ({ id: `sub${k}`, name: `${w} Surgery`, sort_order: k }) as Subspecialty);
  const procedures = Array.from({ length: total }, (_, i) => {
    const k = Math.floor((i * 10) / total);
    return { id: `p${i}`, subspecialty_id: `sub${k}`, name: `${WORDS[i % 10]} procedure ${k}-${i}`, cpt_codes: [], sort_order: i } as unknown as Procedure;
  });
  const surgeons = Array.from({ length: 20 }, (_, i) => ({ id: `dr_${i}`, name: `Dr Surgeon ${i}`, role: 'surgeon', primary_specialty_id: `sub${i % 10}`, subspecialty_ids: [] }) as unknown as Surgeon);
  useStore.setState({ subspecialties, procedures, surgeons, selectedProcId: null, activeNav: 'procedures', sidebarSearch: '' });
}

export default function ProcedureListHost({ params }: HostProps) {
  // The store is filled before the list first renders.
  useState(() => {
    (window as unknown as { __selvaneStore: typeof useStore }).__selvaneStore = useStore;
    seed(Number(params.get('procedures') ?? 1000));
    return true;
  });
  return (
    <div style={{ height: '100vh', display: 'flex', flexDirection: 'column' }} data-bench-ready="">
      <div className="content-pane">
        <ProcedureList />
      </div>
    </div>
  );
}
