/**
 * The cloud side of document annotations. Only a signed-in account queues
 * anything; queuing never reports an error to the user (an annotation of a
 * note attachment has no media row and stays on this device).
 */
import type { DocumentAnnotation } from '../../db';
import { queueDocumentAnnotationPush } from '../../lib/media';
import { enqueue } from '../../lib/outbox';
import { useStore } from '../../store';

const TAG = '[Selvane]';

function signedInUserId(): string | null {
  const id = useStore.getState().authUser?.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

function ignore(what: string, e: unknown): void {
  console.warn(TAG, `${what} could not be queued:`, e instanceof Error ? e.message : String(e));
}

/** Queues the push of an annotation with its document's cloud id; nothing when either row is missing. */
export async function queueAnnotationPush(annotationId: number): Promise<void> {
  const userId = signedInUserId();
  if (!userId) return;
  try {
    await queueDocumentAnnotationPush(userId, annotationId);
  } catch (e) {
    ignore('an annotation push', e);
  }
}

/** True when the annotation belongs to a media row (not to a note attachment, which never leaves the device). */
function ofMediaRow(row: Pick<DocumentAnnotation, 'media_id'>): boolean {
  const id = Number(row.media_id);
  return Number.isInteger(id) && id > 0;
}

/** Queues the delete of an annotation row under its cloud id, else its id. */
export async function queueAnnotationDelete(
  row: Pick<DocumentAnnotation, 'id' | 'cloud_id' | 'media_id'> | null | undefined,
): Promise<void> {
  const userId = signedInUserId();
  if (!userId || !row || !ofMediaRow(row)) return;
  const id = row.cloud_id !== null && row.cloud_id !== undefined && String(row.cloud_id) !== '' ? String(row.cloud_id) : String(row.id);
  try {
    await enqueue('document_annotations', 'delete', { userId, id });
  } catch (e) {
    ignore('an annotation delete', e);
  }
}
