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
import { flushPendingEdits } from './debounce';
import { failureText } from './environment';
import { applyWrite, signedInUserId, type QueuedChange } from './writeRule';
import type { StoreSlice } from './types';

/** Sent on the window after a Ctrl/Cmd+S save succeeded, so the Save button can show it as a click would. */
export const SHORTCUT_SAVED_EVENT = 'selvane:shortcut-saved';

export interface SaveActions {
  saveAll(): Promise<void>;
}

declare module './types' {
   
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
    // Signed in, the writes and their queued pushes go together (one vault transaction where the outbox allows).
    await applyWrite(get, {
      write: async () => {
        if (writeShared) await upsertSharedContent(procId, shared);
        if (surgeonId && writeOverride) await upsertOverride(procId, surgeonId, override);
        if (surgeonId && writeSteps) await upsertSteps(procId, surgeonId, steps);
        return surgeonId && signedInUserId(get) ? getImplants(procId, surgeonId) : [];
      },
      update: () => set({ isDirty: false, lastSaved: new Date() }),
      changes: (userId, implants) => {
        const push = (entity: string, payload: Record<string, unknown>): QueuedChange => ({
          entity,
          op: 'push',
          payload: { userId, procedureId: procId, ...payload },
        });
        return [
          ...(writeShared ? [push('procedure_shared', { fields: shared })] : []),
          ...(writeOverride ? [push('procedure_overrides', { surgeonId, fields: override })] : []),
          ...(writeSteps ? [push('procedure_steps', { surgeonId, steps })] : []),
          ...(implants.length > 0 ? [push('implants', { surgeonId, implants })] : []),
        ];
      },
      waitForQueue: true,
    });
  },
});
