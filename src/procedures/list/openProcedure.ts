import { useStore } from '../../store';

/**
 * Opens a procedure from a browsing page: the surgeon first (when there is
 * one and it is not the operating one already), then the procedure (which
 * may still switch to a surgeon allowed for its specialty), then the
 * procedure view.
 */
export async function openProcedure(procId: string, surgeonId: string | null | undefined): Promise<void> {
  const s = useStore.getState();
  try {
    // Choosing the surgeon who already operates would only read the previous procedure's lists once more,
    // ahead of the opened one's.
    if (surgeonId && surgeonId !== s.activeSurgeonId) await s.setSurgeon(surgeonId);
    await useStore.getState().setSelectedProc(procId);
  } catch (e) {
    console.error('[Selvane] opening the procedure failed:', e instanceof Error ? e.message : String(e));
  }
  useStore.getState().setActiveNav('procedures');
}
