/**
 * Edits of the open procedure (`selectedProcId` with `activeSurgeonId`): its
 * shared content, the operating surgeon's preferences, steps, case cart and
 * implants, the TXA tracker and the operating-room session, and the program
 * presence of what the user is editing.
 *
 * The shared and preference records are always written whole: the repository
 * writes every absent column as its default, so a partial record would erase
 * the other fields. Edits that arrive at typing speed (shared and preference
 * fields, implant details) queue their push through the per-key delay.
 */
import {
  addImplant,
  addInstrumentToProcedure,
  completeSession,
  deleteImplant,
  deleteInstrumentFromProcedure,
  getAllInstrumentsForSearch,
  getImplants,
  getInstrumentsForProcedure,
  getOrSessionById,
  getOverride,
  getSharedContent,
  getSteps,
  getSharedContentFull,
  startSession,
  updateImplant,
  updateInstrumentInProcedure,
  upsertOverride,
  upsertSharedContent,
  upsertSteps,
  withItemUids,
  type ImplantInput,
  type ImplantUpdate,
  type Instrument,
  type InstrumentUpdate,
  type OverrideInput,
  type ProcedureOverride,
  type ProcedureStep,
  type SharedContent,
  type SharedContentInput,
} from '../db';
import { nextStamp } from '../lib/hlc';
import { listItemEdits, type ListEntity } from '../lib/listItems';
import { editorsOf as presenceEditorsOf, trackEditingTarget, type PresenceEntry } from '../lib/realtime';
import { holdPendingSave, implantsDelayKey, overrideDelayKey, sharedDelayKey } from './debounce';
import { failureText } from './environment';
import { NO_TXA } from './initialState';
import { markListSaved, markSaved, type EditedList, type EditedRecord } from './edits';
import { applyWrite, queueCloudChanges, runUnwaited, signedInUserId, type Changes, type QueuedChange } from './writeRule';
import type { AppState, StoreGet, StoreSlice, TxaData } from './types';

/** The eight content fields of a shared record, as the repository and the push take them. */
export const SHARED_FIELDS = [
  'overview',
  'indications',
  'contraindications',
  'anatomy',
  'general_notes',
  'evidence',
  'evidence_notes',
  'video_links',
] as const satisfies readonly (keyof SharedContentInput)[];
export type SharedField = (typeof SHARED_FIELDS)[number];

export type TxaDose = 'preDose' | 'endDose';

/** A step as the step actions take it: any of its fields. */
export type StepFields = Partial<Pick<ProcedureStep, 'step_text' | 'is_critical' | 'comment' | 'is_highlighted'>>;

/** What a member announces they are editing; `field` absent while only on the entity. */
export interface EditingTargetInput {
  entity: string;
  entityId: unknown;
  field?: string | null;
  at?: number;
}

export interface ContentActions {
  saveSharedField(field: SharedField, value: unknown): Promise<void>;
  /** `edited`: the fields the caller changed (the push names only them); absent, every field. */
  pushSharedFieldFor(procId: string, edited?: readonly SharedField[]): Promise<void>;
  /** `edited`: the fields the caller changed (the push names only them); absent, every field. */
  upsertSharedContentFor(procId: string, fields: SharedContentInput, edited?: readonly SharedField[]): Promise<void>;
  saveOverrideField(field: string, value: unknown): Promise<void>;
  saveOverrideForSurgeon(surgeonId: string, fields: OverrideInput): Promise<void>;
  /**
   * One field of any surgeon's override of any procedure, merged into the
   * stored record (created when missing). For the open procedure and the
   * operating surgeon it goes through the store's record, so a later save of
   * the open page cannot write a stale copy back over it.
   */
  saveOverrideFieldFor(procId: string, surgeonId: string, field: string, value: unknown): Promise<void>;
  patchOverride(fields: Partial<ProcedureOverride>): void;
  addStep(text: string): Promise<void>;
  deleteStep(index: number): Promise<void>;
  updateStep(index: number, fields: StepFields): Promise<void>;
  reorderSteps(steps: ProcedureStep[]): Promise<void>;
  addInstrument(name: string): Promise<void>;
  deleteInstrument(instrumentId: number): Promise<void>;
  updateInstrument(instrumentId: number, fields: InstrumentUpdate): Promise<void>;
  addImplant(fields: ImplantInput): Promise<void>;
  deleteImplant(implantId: number): Promise<void>;
  updateImplant(implantId: number, fields: ImplantUpdate): Promise<void>;
  setTxaUsed(flag: boolean): void;
  toggleTxaDose(dose: TxaDose): void;
  startORSession(): Promise<void>;
  endORSession(): Promise<void>;
  /** Announces what the user edits in the open program's presence (program scope only); null withdraws. */
  setEditingTarget(target: EditingTargetInput | null): void;
  /** The other members whose announced target is this entity and id (ids compared as text). */
  editorsOf(entity: string, entityId: unknown): PresenceEntry[];
}

declare module './types' {
  interface StoreActions extends ContentActions {}
}

const TAG = '[Selvane]';

export const UNREADABLE_SHARED_MESSAGE =
  'The saved content could not be read, so the change was not saved (saving now could erase other content). Please refresh and try again.';

/** The shared record's content fields only (no ids, no times). */
function sharedFieldsOf(record: Partial<SharedContent> | SharedContentInput | null | undefined): SharedContentInput {
  const out: Record<string, unknown> = {};
  const from = (record ?? {}) as Record<string, unknown>;
  for (const f of SHARED_FIELDS) if (from[f] !== undefined) out[f] = from[f];
  return out as SharedContentInput;
}

/** A preference record without its keys and time: what `upsertOverride` and the push take. */
function overrideFieldsOf(record: Partial<ProcedureOverride> | OverrideInput | null | undefined): OverrideInput {
  const { id: _id, procedure_id: _p, surgeon_id: _s, updated_at: _u, ...fields } = (record ?? {}) as Partial<ProcedureOverride>;
  return fields as OverrideInput;
}

function openPair(get: StoreGet): { procId: string; surgeonId: string } | null {
  const { selectedProcId: procId, activeSurgeonId: surgeonId } = get();
  return procId && surgeonId ? { procId, surgeonId } : null;
}

const push = (entity: string, payload: QueuedChange['payload'], edited?: readonly string[]): QueuedChange => ({
  entity,
  op: 'push',
  payload,
  ...(edited ? { edited } : {}),
});

/** A list's push naming the items the write changed (`before`: the vault's list before it). */
const listPush = (entity: ListEntity, payload: QueuedChange['payload'], before: readonly object[], after: readonly object[]): QueuedChange => ({
  ...push(entity, payload),
  items: listItemEdits(entity, before, after, nextStamp()),
});

/** Steps numbered 1…n in list order. */
function renumber(steps: readonly ProcedureStep[]): ProcedureStep[] {
  return steps.map((s, i) => ({ ...s, step_number: i + 1 }));
}

const flagValue = (v: boolean) => (v ? 1 : 0);

/**
 * What the store keeps once a record write has landed. The write carried the
 * record as it was when the save began; anything typed since (another field
 * patched while the write ran) is newer and stays. Only when nothing changed
 * meanwhile does the written record become the store's and the page clean.
 */
function settledRecord<R extends object>(before: R | null | undefined, now: R | null | undefined, written: R, savedFields: readonly string[]): { record: R; clean: boolean } {
  if (now === before) return { record: written, clean: true };
  const merged = { ...(now ?? {}) } as Record<string, unknown>;
  const was = (before ?? {}) as Record<string, unknown>;
  const current = (now ?? {}) as Record<string, unknown>;
  const w = written as Record<string, unknown>;
  // A saved field nobody touched since takes the written value; a touched one keeps its newer text.
  for (const f of savedFields) if (current[f] === was[f]) merged[f] = w[f];
  return { record: merged as R, clean: false };
}

function settled(before: SharedContent | null | undefined, now: SharedContent | null | undefined, written: SharedContent, field: string): Partial<AppState> {
  const { record, clean } = settledRecord(before, now, written, [field]);
  return clean ? { sharedContent: record, lastSaved: new Date(), isDirty: false } : { sharedContent: record, lastSaved: new Date() };
}

function settledOverride(before: ProcedureOverride | null | undefined, now: ProcedureOverride | null | undefined, written: ProcedureOverride, ...fields: string[]): Partial<AppState> {
  const { record, clean } = settledRecord(before, now, written, fields);
  return clean ? { override: record, lastSaved: new Date(), isDirty: false } : { override: record, lastSaved: new Date() };
}

export const contentActions: StoreSlice<ContentActions> = (set, get) => {
  // Record saves reach the vault in the order they were made, so the last save is what stays stored.
  let recordWrites: Promise<unknown> = Promise.resolve();
  function inOrder<T>(work: () => Promise<T>): Promise<T> {
    const run = recordWrites.then(work, work);
    recordWrites = run.catch(() => undefined);
    return run;
  }
  const isPair = (pair: { procId: string; surgeonId: string }) => get().selectedProcId === pair.procId && get().activeSurgeonId === pair.surgeonId;
  // A saved field or list is no longer the page's edit for saveAll to push; signed out nothing was queued, so it still is.
  const savedFields = (kind: EditedRecord, fields: readonly string[], written: unknown) => {
    if (signedInUserId(get)) markSaved(kind, fields, get()[kind], written);
  };
  const savedList = (kind: EditedList, written: unknown) => {
    if (signedInUserId(get)) markListSaved(kind, get()[kind], written);
  };

  let txaWrites: Promise<unknown> = Promise.resolve();
  // While TXA writes are in flight the flush of pending edits (hide, close)
  // waits for the last of them.
  let releaseTxaHold: (() => void) | null = null;

  /** Writes the whole steps list for the open pair and pushes it at once. */
  async function writeSteps(next: ProcedureStep[]): Promise<void> {
    const pair = openPair(get);
    if (!pair) return;
    const steps = withItemUids(renumber(next));
    await applyWrite(get, {
      write: async () => {
        const before = await getSteps(pair.procId, pair.surgeonId);
        await upsertSteps(pair.procId, pair.surgeonId, steps);
        return before;
      },
      update: () => {
        set({ steps });
        savedList('steps', steps);
      },
      changes: (userId, before) =>
        listPush('procedure_steps', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, steps }, before, steps),
    });
  }

  /** Runs a cart write for the open pair, reads the cart back and pushes it. */
  async function writeCart(write: (procId: string, surgeonId: string) => Promise<unknown>): Promise<void> {
    const pair = openPair(get);
    if (!pair) return;
    await applyWrite(get, {
      write: async () => {
        const before = await getInstrumentsForProcedure(pair.procId, pair.surgeonId);
        await write(pair.procId, pair.surgeonId);
        return { before, instruments: await getInstrumentsForProcedure(pair.procId, pair.surgeonId) };
      },
      update: ({ instruments }) => set({ instruments }),
      changes: (userId, { before, instruments }) =>
        listPush('instruments', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, instruments }, before, instruments),
    });
  }

  /** Runs an implant write for the open pair, reads the implants back and pushes them (delayed under `delayKey`). */
  async function writeImplants(write: () => Promise<unknown>, delayed = false): Promise<void> {
    const pair = openPair(get);
    if (!pair) return;
    await applyWrite(get, {
      write: async () => {
        const before = await getImplants(pair.procId, pair.surgeonId);
        await write();
        return { before, implants: await getImplants(pair.procId, pair.surgeonId) };
      },
      update: ({ implants }) => {
        set({ implants });
        savedList('implants', implants);
      },
      changes: (userId, { before, implants }) =>
        listPush('implants', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, implants }, before, implants),
      delayKey: delayed ? implantsDelayKey(pair.procId, pair.surgeonId) : undefined,
    });
  }

  /**
   * The TXA actions: the store changes first, the vault write runs on (a
   * failure only logged), the push goes through the preference delay.
   */
  function saveTxa(txaData: TxaData, field: 'txa_used' | 'txa_predose' | 'txa_enddose', value: boolean): void {
    const pair = openPair(get);
    if (!pair) {
      set({ txaData });
      return;
    }
    const record = { ...(get().override ?? {}), [field]: flagValue(value) } as ProcedureOverride;
    set({ txaData, override: record });
    const fields = overrideFieldsOf(record);
    // Taps come faster than the vault answers: the writes run one after another, so the last tap is what stays.
    const write = txaWrites.then(() =>
      applyWrite(get, {
        write: () => upsertOverride(pair.procId, pair.surgeonId, fields),
        update: () => {
          if (isPair(pair)) savedFields('override', [field], record);
        },
        changes: (userId) =>
          push('procedure_overrides', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, fields }, [field]),
        delayKey: overrideDelayKey(pair.procId, pair.surgeonId),
      }),
    );
    const chain = write.catch(() => undefined);
    txaWrites = chain;
    releaseTxaHold ??= holdPendingSave(() => txaWrites);
    void chain.then(() => {
      if (txaWrites !== chain) return;
      releaseTxaHold?.();
      releaseTxaHold = null;
    });
    runUnwaited('saving the TXA tracker', write);
  }

  /** The push of an OR session row, read back from the personal vault inside the write. */
  const sessionPush = (userId: string, row: unknown): Changes => (row ? push('or_sessions', { userId, row }) : null);

  // The store holds the operating surgeon's record of the open procedure only;
  // any other pair is merged into its stored record and changes the vault alone.
  async function writeOverrideFor(procId: string, surgeonId: string, input: OverrideInput): Promise<void> {
    const isOpenPair = () => isPair({ procId, surgeonId });
    await inOrder(async () => {
      const openAtStart = isOpenPair();
      const before = openAtStart ? get().override : null;
      const base = openAtStart ? before : await getOverride(procId, surgeonId);
      const record = { ...(base ?? {}), ...input, procedure_id: procId, surgeon_id: surgeonId } as ProcedureOverride;
      const fields = overrideFieldsOf(record);
      await applyWrite(get, {
        write: () => upsertOverride(procId, surgeonId, fields),
        update: () => {
          if (!isOpenPair()) return;
          set(openAtStart ? settledOverride(before, get().override, record, ...Object.keys(input)) : { override: record, lastSaved: new Date(), isDirty: false });
          savedFields('override', Object.keys(input), record);
        },
        changes: (userId) => push('procedure_overrides', { userId, procedureId: procId, surgeonId, fields }, Object.keys(input)),
        delayKey: overrideDelayKey(procId, surgeonId),
      });
    });
  }

  let sessionStarting: Promise<void> = Promise.resolve();
  const endedSession: Partial<AppState> = {
    sessionId: null,
    sessionStartedAt: null,
    mode: 'study',
    checkedSteps: {},
    txaData: { ...NO_TXA },
  };

  return {
    async saveSharedField(field, value) {
      const procId = get().selectedProcId;
      if (!procId) return;
      // The record is written whole: never from an unknown base, which would write every other field empty.
      const before = get().sharedContent;
      let base = before;
      if (!base) {
        try {
          base = await getSharedContentFull(procId);
        } catch (e) {
          console.warn(TAG, 'the stored content could not be read; the change is refused:', failureText(e));
          throw new Error(UNREADABLE_SHARED_MESSAGE, { cause: e });
        }
      }
      const record = { ...(base ?? {}), [field]: value } as SharedContent;
      const fields = sharedFieldsOf(record);
      await inOrder(() =>
        applyWrite(get, {
          write: () => upsertSharedContent(procId, fields),
          update: () => {
            if (get().selectedProcId !== procId) return;
            set(settled(before, get().sharedContent, record, field));
            savedFields('sharedContent', [field], record);
          },
          changes: (userId) => push('procedure_shared', { userId, procedureId: procId, fields }, [field]),
          delayKey: sharedDelayKey(procId),
        }),
      );
    },

    async pushSharedFieldFor(procId, edited) {
      // The caller wrote the vault; the record is read when the delay ends, so the push carries the last edit.
      // The fields an earlier call of this delay edited keep their stamps in the queue.
      await queueCloudChanges(
        get,
        async (userId) => {
          const record = await getSharedContent(procId);
          return record ? push('procedure_shared', { userId, procedureId: procId, fields: sharedFieldsOf(record) }, edited) : null;
        },
        { delayKey: sharedDelayKey(procId), rebuildWhenDue: true },
      );
    },

    async upsertSharedContentFor(procId, input, edited) {
      const fields = sharedFieldsOf(input);
      await applyWrite(get, {
        write: () => upsertSharedContent(procId, fields),
        changes: (userId) => push('procedure_shared', { userId, procedureId: procId, fields }, edited),
      });
    },

    async saveOverrideField(field, value) {
      const pair = openPair(get);
      if (!pair) return;
      const before = get().override;
      const record = { ...(before ?? {}), procedure_id: pair.procId, surgeon_id: pair.surgeonId, [field]: value } as ProcedureOverride;
      const fields = overrideFieldsOf(record);
      await inOrder(() =>
        applyWrite(get, {
          write: () => upsertOverride(pair.procId, pair.surgeonId, fields),
          update: () => {
            if (!isPair(pair)) return;
            set(settledOverride(before, get().override, record, field));
            savedFields('override', [field], record);
          },
          changes: (userId) => push('procedure_overrides', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, fields }, [field]),
          delayKey: overrideDelayKey(pair.procId, pair.surgeonId),
        }),
      );
    },

    async saveOverrideForSurgeon(surgeonId, input) {
      const procId = get().selectedProcId;
      if (!procId || !surgeonId) return;
      await writeOverrideFor(procId, surgeonId, input);
    },

    async saveOverrideFieldFor(procId, surgeonId, field, value) {
      if (!procId || !surgeonId) return;
      if (get().selectedProcId === procId && get().activeSurgeonId === surgeonId) {
        await get().saveOverrideField(field, value);
        return;
      }
      await writeOverrideFor(procId, surgeonId, { [field]: value } as OverrideInput);
    },

    patchOverride(fields) {
      set((s) => ({ override: { ...(s.override ?? {}), ...fields } as ProcedureOverride, isDirty: true }));
    },

    addStep(text) {
      const steps = get().steps;
      return writeSteps([...steps, { step_number: steps.length + 1, step_text: text, is_critical: 0, comment: '', is_highlighted: 0 }]);
    },

    deleteStep(index) {
      const steps = get().steps;
      if (index < 0 || index >= steps.length) return Promise.resolve();
      return writeSteps(steps.filter((_, i) => i !== index));
    },

    updateStep(index, fields) {
      const steps = get().steps;
      if (index < 0 || index >= steps.length) return Promise.resolve();
      return writeSteps(steps.map((s, i) => (i === index ? { ...s, ...fields } : s)));
    },

    reorderSteps(steps) {
      return writeSteps([...steps]);
    },

    addInstrument(name) {
      return writeCart((procId, surgeonId) => addInstrumentToProcedure(procId, surgeonId, name));
    },

    deleteInstrument(instrumentId) {
      return writeCart((procId, surgeonId) => deleteInstrumentFromProcedure(procId, surgeonId, instrumentId));
    },

    async updateInstrument(instrumentId, fields) {
      const pair = openPair(get);
      if (!pair) return;
      // The instrument is one library row: every cart listing it shows the new name, so every such cart is pushed.
      type Cart = { procedureId: string; surgeonId: string; instruments: Instrument[]; before: Instrument[] };
      await applyWrite(get, {
        write: async () => {
          const openBefore = await getInstrumentsForProcedure(pair.procId, pair.surgeonId);
          const othersBefore = new Map<string, Instrument[]>();
          const pairs = (await getAllInstrumentsForSearch()).filter(
            (row) => row.instrument_id === instrumentId && !(row.procedure_id === pair.procId && row.surgeon_id === pair.surgeonId),
          );
          for (const row of pairs) {
            const k = `${row.procedure_id}\u0000${row.surgeon_id}`;
            if (!othersBefore.has(k)) othersBefore.set(k, await getInstrumentsForProcedure(row.procedure_id, row.surgeon_id));
          }
          await updateInstrumentInProcedure(instrumentId, fields);
          const open = await getInstrumentsForProcedure(pair.procId, pair.surgeonId);
          const others = new Map<string, { procedureId: string; surgeonId: string }>();
          for (const row of await getAllInstrumentsForSearch()) {
            if (row.instrument_id !== instrumentId) continue;
            if (row.procedure_id === pair.procId && row.surgeon_id === pair.surgeonId) continue;
            others.set(`${row.procedure_id}\u0000${row.surgeon_id}`, { procedureId: row.procedure_id, surgeonId: row.surgeon_id });
          }
          const carts: Cart[] = [];
          for (const [k, o] of others) {
            carts.push({ ...o, before: othersBefore.get(k) ?? [], instruments: await getInstrumentsForProcedure(o.procedureId, o.surgeonId) });
          }
          return { open, openBefore, carts };
        },
        update: ({ open }) => set({ instruments: open }),
        changes: (userId, { open, openBefore, carts }) => [
          listPush('instruments', { userId, procedureId: pair.procId, surgeonId: pair.surgeonId, instruments: open }, openBefore, open),
          ...carts.map((c) =>
            listPush('instruments', { userId, procedureId: c.procedureId, surgeonId: c.surgeonId, instruments: c.instruments }, c.before, c.instruments),
          ),
        ],
      });
    },

    addImplant(fields) {
      const pair = openPair(get);
      return writeImplants(() => (pair ? addImplant(pair.procId, pair.surgeonId, fields) : Promise.resolve()));
    },

    deleteImplant(implantId) {
      return writeImplants(() => deleteImplant(implantId));
    },

    updateImplant(implantId, fields) {
      return writeImplants(() => updateImplant(implantId, fields), true);
    },

    setTxaUsed(flag) {
      const used = Boolean(flag);
      const t = get().txaData;
      saveTxa({ used, preDose: used ? t.preDose : false, endDose: used ? t.endDose : false }, 'txa_used', used);
    },

    toggleTxaDose(dose) {
      const t = get().txaData;
      const value = !t[dose];
      saveTxa({ ...t, [dose]: value }, dose === 'preDose' ? 'txa_predose' : 'txa_enddose', value);
    },

    async startORSession() {
      const pair = openPair(get);
      // The checklist opens at once; steps ticked while the row is written stay ticked.
      const startedAt = Date.now();
      set({ sessionId: null, mode: 'or', sessionStartedAt: startedAt, checkedSteps: {}, txaData: { ...NO_TXA } });
      const thisSession = () => get().mode === 'or' && get().sessionStartedAt === startedAt;
      const run = (async () => {
        // The session row and its push commit together: a failure of either leaves neither.
        const started = pair
          ? await applyWrite(get, {
              write: async () => {
                const id = await startSession(pair.procId, pair.surgeonId);
                return { id, row: id === null ? null : await getOrSessionById(id) };
              },
              changes: (userId, r) => sessionPush(userId, r.row),
              waitForQueue: true,
            })
          : null;
        if (thisSession()) set({ sessionId: started?.id ?? null });
      })();
      sessionStarting = run.catch(() => undefined);
      try {
        await run;
      } catch (e) {
        if (thisSession()) set(endedSession);
        throw e;
      }
    },

    async endORSession() {
      // A session whose row is still being written is ended once it has its id.
      await sessionStarting;
      const { sessionId, steps, checkedSteps } = get();
      try {
        if (sessionId !== null) {
          await applyWrite(get, {
            write: async () => {
              await completeSession(
                sessionId,
                steps.map((_, i) => Boolean(checkedSteps[i])),
              );
              return getOrSessionById(sessionId);
            },
            changes: (userId, row) => sessionPush(userId, row),
            waitForQueue: true,
          });
        }
      } finally {
        set(endedSession);
      }
    },

    setEditingTarget(target) {
      if (get().activeScope !== 'workspace') return;
      trackEditingTarget(target).catch((e: unknown) => console.warn(TAG, 'presence update failed:', failureText(e)));
    },

    editorsOf(entity, entityId) {
      const s = get();
      return presenceEditorsOf(s.workspacePresence, s.authUser?.id ?? null, entity, entityId);
    },
  };
};
