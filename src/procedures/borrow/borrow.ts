/**
 * Copying a template into the open procedure: the source is read once, then
 * each chosen section is added to (steps, cart, implants, media) or written
 * over (set-up, draping, post-op, pearls, note) the operating surgeon's
 * preferences. The source is only read, never changed.
 */
import * as db from '../../db';
import type { ImplantInput, MediaItem, MediaUpdate } from '../../db/types';
import { isDirectUrl, queueMediaPush, repairMediaPath, uploadMediaBytes } from '../../lib/media';
import { stagePickedFile } from '../../platform/files';
import { hasNativeBridge } from '../../platform/bridge';
import { borrowedNote, filledPostop, notBlank, type BorrowSectionKey, type BorrowSource } from './sections';

export const BORROW_TAG = '[BorrowTemplate]';

/** Reads the template; media of the evidence library are not part of it. */
export async function readBorrowSource(procId: string, surgeonId: string): Promise<BorrowSource> {
  const [override, steps, instruments, implants, media] = await Promise.all([
    db.getOverride(procId, surgeonId),
    db.getSteps(procId, surgeonId),
    db.getInstrumentsForProcedure(procId, surgeonId),
    db.getImplants(procId, surgeonId),
    db.getMediaForProcedure(procId),
  ]);
  return {
    override: override ?? {},
    steps: steps ?? [],
    instruments: instruments ?? [],
    implants: implants ?? [],
    media: (media ?? []).filter((m) => m.context !== 'evidence'),
  };
}

/** The store's actions the copy goes through (each writes the vault and queues its push). */
export interface BorrowActions {
  saveOverrideField(field: string, value: unknown): Promise<void>;
  addStep(text: string): Promise<void>;
  addInstrument(name: string): Promise<void>;
  addImplant(fields: ImplantInput): Promise<void>;
  updateMediaMeta(mediaId: number, fields: MediaUpdate & Record<string, unknown>): Promise<void>;
}

export interface BorrowTarget {
  procId: string;
  surgeonId: string;
  /** The signed-in account, or null: then nothing is queued or uploaded. */
  userId: string | null;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/**
 * The local file a copied media row points to. Inside the shell it is a copy
 * of its own: an upload removes the local file it sends, and deleting a row
 * removes its file, either of which would leave the template's row without one.
 */
async function copiedFilePath(row: MediaItem): Promise<string> {
  if (!row.file_path || !hasNativeBridge() || isDirectUrl(row.file_path)) return row.file_path ?? '';
  return stagePickedFile(repairMediaPath(row.file_path), row.file_name || 'file');
}

/** Copies the media rows; a row whose file is missing (and has no stored copy) is left out and named. Answers how many were copied. */
async function copyMedia(rows: readonly MediaItem[], target: BorrowTarget, actions: BorrowActions, leftOut: string[]): Promise<number> {
  let copied = 0;
  for (const row of rows) {
    let filePath: string;
    try {
      filePath = await copiedFilePath(row);
    } catch (e) {
      console.warn(BORROW_TAG, 'a picture file could not be copied:', e instanceof Error ? e.message : String(e));
      if (!row.storage_path) {
        leftOut.push(`"${row.file_name}" was left out: its file is missing.`);
        continue;
      }
      // The stored copy still serves the new row.
      filePath = '';
    }
    const newId = await db.addMedia({
      procedureId: target.procId,
      surgeonId: target.surgeonId,
      filePath,
      fileName: row.file_name,
      context: row.context,
      storagePath: row.storage_path || null,
    });
    if (newId !== null) copied++;
    if (newId === null || !target.userId) continue;
    if (row.storage_path) {
      await queueMediaPush(target.userId, newId);
    } else if (filePath) {
      const userId = target.userId;
      // The upload runs on after the wizard is done; the row stays pending when it fails.
      void uploadMediaBytes(newId, {
        filePath: hasNativeBridge() ? filePath : null,
        fileName: row.file_name,
        procId: target.procId,
        context: row.context,
        userId,
        updateMediaMeta: (id, fields) => actions.updateMediaMeta(id, { ...fields }),
      }).catch((e: unknown) => console.warn(BORROW_TAG, 'upload of a copied picture failed:', e instanceof Error ? e.message : String(e)));
    }
  }
  return copied;
}

/**
 * What earlier attempts of one borrow already did: the sections applied (a
 * second press after a failure does not add them again) and the lines of
 * what was left out.
 */
export interface BorrowProgress {
  done: Set<BorrowSectionKey>;
  names: Map<BorrowSectionKey, string>;
  leftOut: string[];
}

export const newBorrowProgress = (): BorrowProgress => ({ done: new Set(), names: new Map(), leftOut: [] });

/**
 * Applies the chosen sections in their fixed order and answers the names of
 * those applied. A failure rejects; the sections applied before it stay.
 */
export async function applyBorrow(
  source: BorrowSource,
  chosen: ReadonlySet<BorrowSectionKey>,
  target: BorrowTarget,
  actions: BorrowActions,
  progress: BorrowProgress = newBorrowProgress(),
): Promise<string[]> {
  const o = source.override;
  const names: string[] = [];
  // Each section once per borrow: one applied by an earlier attempt keeps its name and is not written again.
  const section = async (key: BorrowSectionKey, apply: () => Promise<string>) => {
    if (!chosen.has(key)) return;
    if (!progress.done.has(key)) {
      const name = await apply();
      progress.done.add(key);
      progress.names.set(key, name);
    }
    names.push(progress.names.get(key)!);
  };
  await section('setup', async () => {
    if (notBlank(o.setup)) await actions.saveOverrideField('setup', o.setup);
    if (o.tourniquet !== undefined && o.tourniquet !== null) await actions.saveOverrideField('tourniquet', o.tourniquet);
    if (notBlank(o.tourniquet_sterile)) await actions.saveOverrideField('tourniquet_sterile', o.tourniquet_sterile);
    if (notBlank(o.selected_position)) await actions.saveOverrideField('selected_position', o.selected_position);
    return 'Setup';
  });
  await section('draping', async () => {
    if (notBlank(o.draping)) await actions.saveOverrideField('draping', o.draping);
    return 'Draping';
  });
  await section('steps', async () => {
    for (const s of source.steps) await actions.addStep(s.step_text);
    return plural(source.steps.length, 'step');
  });
  await section('instruments', async () => {
    for (const i of source.instruments) await actions.addInstrument(i.name);
    return plural(source.instruments.length, 'instrument');
  });
  await section('implants', async () => {
    for (const i of source.implants) await actions.addImplant({ implant_name: i.implant_name, size: i.size ?? '', detail: i.detail ?? '' });
    return plural(source.implants.length, 'implant');
  });
  await section('postop', async () => {
    const entries = filledPostop(o);
    if (entries.length > 0) await actions.saveOverrideField('postop', Object.fromEntries(entries));
    return 'Post-op';
  });
  await section('pearls', async () => {
    await actions.saveOverrideField('pearls', Array.isArray(o.pearls) ? o.pearls : []);
    return 'Pearls';
  });
  await section('notes', async () => {
    const note = borrowedNote(o);
    if (notBlank(note)) await actions.saveOverrideField('operative_note', note);
    return 'Notes';
  });
  await section('photos', async () => plural(await copyMedia(source.media, target, actions, progress.leftOut), 'photo'));
  return names;
}
