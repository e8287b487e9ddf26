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

async function copyMedia(rows: readonly MediaItem[], target: BorrowTarget, actions: BorrowActions): Promise<void> {
  for (const row of rows) {
    const filePath = await copiedFilePath(row);
    const newId = await db.addMedia({
      procedureId: target.procId,
      surgeonId: target.surgeonId,
      filePath,
      fileName: row.file_name,
      context: row.context,
      storagePath: row.storage_path || null,
    });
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
}

/**
 * Applies the chosen sections in their fixed order and answers the names of
 * those applied. A failure rejects; the sections applied before it stay.
 */
export async function applyBorrow(
  source: BorrowSource,
  chosen: ReadonlySet<BorrowSectionKey>,
  target: BorrowTarget,
  actions: BorrowActions,
): Promise<string[]> {
  const o = source.override;
  const names: string[] = [];
  if (chosen.has('setup')) {
    if (notBlank(o.setup)) await actions.saveOverrideField('setup', o.setup);
    if (o.tourniquet !== undefined && o.tourniquet !== null) await actions.saveOverrideField('tourniquet', o.tourniquet);
    if (notBlank(o.tourniquet_sterile)) await actions.saveOverrideField('tourniquet_sterile', o.tourniquet_sterile);
    if (notBlank(o.selected_position)) await actions.saveOverrideField('selected_position', o.selected_position);
    names.push('Setup');
  }
  if (chosen.has('draping')) {
    if (notBlank(o.draping)) await actions.saveOverrideField('draping', o.draping);
    names.push('Draping');
  }
  if (chosen.has('steps')) {
    for (const s of source.steps) await actions.addStep(s.step_text);
    names.push(plural(source.steps.length, 'step'));
  }
  if (chosen.has('instruments')) {
    for (const i of source.instruments) await actions.addInstrument(i.name);
    names.push(plural(source.instruments.length, 'instrument'));
  }
  if (chosen.has('implants')) {
    for (const i of source.implants) await actions.addImplant({ implant_name: i.implant_name, size: i.size ?? '', detail: i.detail ?? '' });
    names.push(plural(source.implants.length, 'implant'));
  }
  if (chosen.has('postop')) {
    const entries = filledPostop(o);
    if (entries.length > 0) await actions.saveOverrideField('postop', Object.fromEntries(entries));
    names.push('Post-op');
  }
  if (chosen.has('pearls')) {
    await actions.saveOverrideField('pearls', Array.isArray(o.pearls) ? o.pearls : []);
    names.push('Pearls');
  }
  if (chosen.has('notes')) {
    const note = borrowedNote(o);
    if (notBlank(note)) await actions.saveOverrideField('operative_note', note);
    names.push('Notes');
  }
  if (chosen.has('photos')) {
    await copyMedia(source.media, target, actions);
    names.push(plural(source.media.length, 'photo'));
  }
  return names;
}
