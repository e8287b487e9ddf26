/**
 * Saving the open procedure (autosave, hide and close): the shared content,
 * the operating surgeon's preferences and steps go to the vault, then their
 * cloud pushes are queued with the surgeon's implants.
 *
 * Only what a finished load read for the open ids is written: a record whose
 * read failed, or a procedure whose load has not finished, is left as the
 * vault holds it (an empty record written over it would erase it).
 */
import { getImplants, upsertOverride, upsertSharedContent, upsertSteps, type OverrideInput, type SharedContentInput } from '../db';
import { writeAndQueue, type QueuedChange } from '../lib/outbox';
import { flushPendingEdits } from './debounce';
import { failureText } from './environment';
import type { StoreSlice } from './types';

export interface SaveActions {
  saveAll(): Promise<void>;
}

declare module './types' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface StoreActions extends SaveActions {}
}

export const saveActions: StoreSlice<SaveActions> = (set, get) => ({
  async saveAll() {
    try {
      await flushPendingEdits();
    } catch (e) {
      console.warn('[Selvane] pending edits could not be queued:', failureText(e));
    }
    const s = get();
    const procId = s.selectedProcId;
    if (!procId) return;
    const surgeonId = s.activeSurgeonId;
    const load = s._procedureLoad;
    if (!load || load.procId !== procId || load.surgeonId !== surgeonId) return;
    const read = (field: 'sharedContent' | 'override' | 'steps') => !load.unread.includes(field);
    const shared = (s.sharedContent ?? {}) as SharedContentInput;
    const override = (s.override ?? {}) as OverrideInput;
    const steps = s.steps;
    const writeShared = read('sharedContent');
    const writeOverride = surgeonId !== null && read('override');
    const writeSteps = surgeonId !== null && read('steps') && steps.length > 0;
    const userId = s.authUser?.id ?? null;
    // The writes and their queued pushes commit together: a crash leaves both or neither.
    await writeAndQueue(
      async () => {
        if (writeShared) await upsertSharedContent(procId, shared);
        if (writeOverride) await upsertOverride(procId, surgeonId, override);
        if (writeSteps) await upsertSteps(procId, surgeonId, steps);
        return userId && surgeonId ? getImplants(procId, surgeonId) : [];
      },
      (implants): QueuedChange[] => {
        if (!userId) return [];
        const changes: QueuedChange[] = [];
        const push = (entity: string, payload: Record<string, unknown>) =>
          changes.push({ entity, op: 'push', payload: { userId, procedureId: procId, ...payload } });
        if (writeShared) push('procedure_shared', { fields: shared });
        if (writeOverride) push('procedure_overrides', { surgeonId, fields: override });
        if (writeSteps) push('procedure_steps', { surgeonId, steps });
        if (implants.length > 0) push('implants', { surgeonId, implants });
        return changes;
      },
    );
    set({ isDirty: false, lastSaved: new Date() });
  },
});
