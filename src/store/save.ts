/**
 * Saving the open procedure (autosave, hide and close): the shared content,
 * the operating surgeon's preferences and steps go to the vault, then their
 * cloud pushes are queued with the surgeon's implants.
 *
 * Only what a finished load read for the open ids is written: a record whose
 * read failed, or a procedure whose load has not finished, is left as the
 * vault holds it (an empty record written over it would erase it), and so
 * is content loaded from another vault than the one open now.
 *
 * While a copy switches vaults underneath the open screens, saves are held:
 * `holdSaves` waits for a running save to end, and every save asked for
 * meanwhile (autosave, Ctrl+S, hide, close) waits until the hold is released.
 */
import { getImplants, vaultWritesBlocked, upsertOverride, upsertSharedContent, upsertSteps, type OverrideInput, type SharedContentInput } from '../db';
import { flushPendingEdits } from './debounce';
import { failureText } from './environment';
import { openVaultMark } from './load';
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

let holds = 0;
let released: Promise<void> = Promise.resolve();
let release: () => void = () => undefined;
const running = new Set<Promise<void>>();

/**
 * Holds every save until the answered function is called; resolves once the
 * saves already running have ended. Holds nest.
 */
export async function holdSaves(): Promise<() => void> {
  if (holds++ === 0) released = new Promise<void>((resolve) => (release = resolve));
  await Promise.allSettled([...running]);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    if (--holds === 0) release();
  };
}

/** True while a hold is in place. */
export const savesHeld = () => holds > 0;

export const saveActions: StoreSlice<SaveActions> = (set, get) => {
  const saveOpenProcedure = makeSave(set, get);
  return {
    async saveAll() {
      // The vault file was replaced by a restore and the app restarts: what the page holds is older.
      if (vaultWritesBlocked()) return;
      while (holds > 0) await released;
      const work = saveOpenProcedure();
      running.add(work);
      try {
        await work;
      } finally {
        running.delete(work);
      }
    },
  };
};

function makeSave(set: Parameters<StoreSlice<SaveActions>>[0], get: Parameters<StoreSlice<SaveActions>>[1]) {
  return async function saveOpenProcedure(): Promise<void> {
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
    // Content read from one vault is never written into another.
    if (load.vault !== undefined && load.vault !== openVaultMark()) return;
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
  };
}
