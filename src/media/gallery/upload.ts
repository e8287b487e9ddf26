/**
 * Uploading a freshly added media row, with a notice when the cloud cannot
 * take it. Inside the desktop shell the row keeps its local copy and the
 * pending-upload retry tries again later; in a browser there is no local copy
 * to retry from, so the row is rolled back and the user is told it was not
 * attached.
 */
import { isDesktopShell } from '../../lib/platform';
import { uploadMediaBytes, type UploadMediaOptions } from '../../lib/mediaUpload';

export interface UploadWithNoticeResult {
  ok: boolean;
  rolledBack?: boolean;
}

export interface UploadWithNoticeOptions {
  notify?: (message: string) => void;
  /** Whether the page runs in the desktop shell; tests pass it explicitly. */
  desktopShell?: boolean;
}

/** Sets the store's upload notice, which the shell shows as a toast. */
export async function showUploadNotice(message: string): Promise<void> {
  const { useStore } = await import('../../store');
  useStore.getState().setUploadNotice(message);
}

function quotedName(fileName: string | null | undefined): string {
  return `"${fileName || 'file'}"`;
}

export async function uploadWithNotice(
  mediaId: number,
  meta: UploadMediaOptions,
  { notify = (m) => void showUploadNotice(m), desktopShell = isDesktopShell }: UploadWithNoticeOptions = {},
): Promise<UploadWithNoticeResult> {
  let ok: boolean;
  try {
    ok = await uploadMediaBytes(mediaId, meta);
  } catch {
    ok = false;
  }
  if (ok) return { ok: true };
  if (desktopShell) {
    notify(`${quotedName(meta.fileName)} is saved on this device but could not reach the cloud — it will retry automatically.`);
    return { ok: false, rolledBack: false };
  }
  // The row was already queued for the cloud by addMedia; the store's delete
  // also queues its tombstone and refreshes the media list.
  try {
    const { useStore } = await import('../../store');
    await useStore.getState().deleteMedia(mediaId);
  } catch {
    // the notice below still tells the user; a stale row is removed on the next load
  }
  notify(`${quotedName(meta.fileName)} could not be uploaded — it was not attached. Check your connection and try again.`);
  return { ok: false, rolledBack: true };
}
