/**
 * Saving the open procedure (autosave, hide and close): of the shared
 * content, the operating surgeon's preferences, steps and implants, what the
 * page edited since the load or last save (edits.ts) goes to the vault, and
 * its cloud pushes are queued naming only the edited fields, each with the
 * time of its edit. A record the page did not edit is neither written nor
 * pushed, so a device that has not pulled never sends its older copy over
 * another device's newer edit.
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
import {
  getImplants,
  getSteps,
  vaultWritesBlocked,
  upsertOverride,
  upsertSharedContent,
  upsertSteps,
  withItemUids,
  type OverrideInput,
  type SharedContentInput,
} from '../db';
import { listItemEdits } from '../lib/listItems';
import { flushPendingEdits } from './debounce';
import { failureText } from './environment';
import { editedFields, editedList, editedListBase, markListSaved, markSaved, sameValue } from './edits';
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
    const read = (field: 'sharedContent' | 'override' | 'steps' | 'implants') => !load.unread.includes(field);
    // Only what the page edited since the load or last save is written and pushed, each
    // field with the stamp of its edit: the other fields may be older than the cloud's.
    const sharedEdits = read('sharedContent') ? editedFields('sharedContent', load) : {};
    const overrideEdits = surgeonId !== null && read('override') ? editedFields('override', load) : {};
    const stepsEdit = surgeonId !== null && read('steps') ? editedList('steps', load) : null;
    const implantsEdit = surgeonId !== null && read('implants') ? editedList('implants', load) : null;
    const shared = (s.sharedContent ?? {}) as SharedContentInput;
    const override = (s.override ?? {}) as OverrideInput;
    // Every step carries its shared id; one given here reaches the page's list below.
    const steps = withItemUids(s.steps);
    const implantsBase = implantsEdit !== null ? editedListBase('implants', load) : null;
    const writeShared = Object.keys(sharedEdits).length > 0;
    const writeOverride = Object.keys(overrideEdits).length > 0;
    // A list put back in the store unchanged (a reload's new copy) is no edit.
    const stepsBase = stepsEdit !== null ? editedListBase('steps', load) : null;
    const writeSteps = stepsEdit !== null && steps.length > 0 && !(stepsBase !== null && sameValue(stepsBase, s.steps));
    // Nothing edited: nothing is written (a program read-only offline would refuse a write nobody made).
    if (!writeShared && !writeOverride && !writeSteps && implantsEdit === null) {
      if (stepsEdit !== null) markListSaved('steps', get().steps, s.steps);
      // Everything the page holds is stored: it counts as saved now, as a written save does.
      set({ isDirty: false, lastSaved: new Date() });
      return;
    }
    const signedIn = signedInUserId(get) !== null;
    // Signed in, the writes and their queued pushes go together (one vault transaction where the outbox allows).
    await applyWrite(get, {
      write: async () => {
        if (writeShared) await upsertSharedContent(procId, shared);
        if (surgeonId && writeOverride) await upsertOverride(procId, surgeonId, override);
        const stepsBefore = surgeonId && writeSteps ? await getSteps(procId, surgeonId) : [];
        if (surgeonId && writeSteps) await upsertSteps(procId, surgeonId, steps);
        return { stepsBefore, implants: surgeonId && implantsEdit !== null && signedIn ? await getImplants(procId, surgeonId) : [] };
      },
      update: () => {
        if (steps !== s.steps && get().steps === s.steps) set({ steps });
        set({ isDirty: false, lastSaved: new Date() });
        // Signed out, nothing was queued: the edits are still to be pushed by a later save.
        if (!signedIn) return;
        const now = get();
        markSaved('sharedContent', Object.keys(sharedEdits), now.sharedContent, shared);
        markSaved('override', Object.keys(overrideEdits), now.override, override);
        if (stepsEdit !== null) markListSaved('steps', now.steps, steps);
        if (implantsEdit !== null) markListSaved('implants', now.implants, s.implants);
      },
      changes: (userId, { stepsBefore, implants }) => {
        const push = (entity: string, payload: Record<string, unknown>, edits?: Record<string, string>): QueuedChange => ({
          entity,
          op: 'push',
          payload: { userId, procedureId: procId, ...payload },
          ...(edits ? { edited: Object.keys(edits), editedAt: edits } : {}),
        });
        return [
          ...(writeShared ? [push('procedure_shared', { fields: shared }, sharedEdits)] : []),
          ...(writeOverride ? [push('procedure_overrides', { surgeonId, fields: override }, overrideEdits)] : []),
          ...(writeSteps
            ? [{ ...push('procedure_steps', { surgeonId, steps }, { '*': stepsEdit! }), items: listItemEdits('procedure_steps', stepsBefore, steps, stepsEdit!) }]
            : []),
          ...(implantsEdit !== null
            ? [
                {
                  ...push('implants', { surgeonId, implants }, { '*': implantsEdit }),
                  items: implantsBase ? listItemEdits('implants', implantsBase, implants, implantsEdit) : null,
                },
              ]
            : []),
        ];
      },
      waitForQueue: true,
    });
  };
}
