/** Note attachments: the record, attaching a picked file, where a copy is found, and opening one. */
import { isDirectUrl } from '../../lib/media';
import { openExternalLink } from '../../lib/links';
import { checkUploadSize, getSignedUrl, guessContentType, mediaStoragePath, uploadToStorage, type UploadBody } from '../../lib/storage';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { ownLocalFile } from '../../lib/localFiles';

export interface NoteAttachment {
  id: string;
  fileName: string;
  uploadedAt: string;
  /** The local copy on the device that attached it; "" when only a cloud copy exists. */
  filePath: string;
  storagePath?: string;
}

export const ATTACHMENT_EXTENSIONS = ['pdf', 'doc', 'docx'];
export const ATTACH_FAILED = 'That file could not be attached.';

const TAG = '[notes/attachments]';
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The attachment records of a page's stored list; items that are not records are left out. */
export function attachmentList(value: unknown): NoteAttachment[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (a): a is NoteAttachment => !!a && typeof a === 'object' && typeof (a as NoteAttachment).id === 'string' && typeof (a as NoteAttachment).fileName === 'string',
  );
}

export interface PickedAttachment {
  fileName: string;
  localPath?: string | null;
  bytes?: UploadBody | null;
}

export interface AttachOptions {
  pageId: string;
  userId: string | null | undefined;
  upload?: (path: string, bytes: UploadBody, contentType: string) => Promise<string | null>;
  now?: () => number;
}

function sizeOf(bytes: UploadBody): number {
  return bytes instanceof Blob ? bytes.size : bytes.byteLength;
}

/** The record of a picked file; a file without a local copy is uploaded first. Rejects with the text to show. */
export async function attachNoteFile(picked: PickedAttachment, { pageId, userId, upload = uploadToStorage, now = Date.now }: AttachOptions): Promise<NoteAttachment> {
  const at = now();
  const record = { id: `att_${at}`, fileName: picked.fileName, uploadedAt: new Date(at).toISOString() };
  if (picked.localPath) return { ...record, filePath: picked.localPath };
  const bytes = picked.bytes;
  if (!bytes) throw new Error('Could not read that file.');
  if (!userId) throw new Error('Sign in before attaching a file.');
  const size = checkUploadSize(sizeOf(bytes), picked.fileName);
  if (!size.ok) throw new Error(size.error);
  const storagePath = await upload(mediaStoragePath(userId, pageId, 'note_attachment', picked.fileName, at), bytes, guessContentType(picked.fileName));
  if (!storagePath) throw new Error('That file could not be uploaded — it was not attached.');
  return { ...record, filePath: '', storagePath };
}

async function exists(path: string): Promise<boolean> {
  try {
    return await invoke('plugin:fs|exists', { path });
  } catch {
    return false;
  }
}

export interface ResolveOptions {
  sign?: (storagePath: string) => Promise<string | null>;
  isDesktop?: boolean;
}

/**
 * Where an attachment can be read: inside the shell its local copy when that
 * lies in this device's media folders and is still there; else the signed
 * URL of its cloud copy; else a web, object or data address; else null.
 */
export async function resolveAttachmentUrl(att: NoteAttachment | null | undefined, { sign = getSignedUrl, isDesktop = hasNativeBridge() }: ResolveOptions = {}): Promise<string | null> {
  if (!att) return null;
  if (isDesktop && att.filePath) {
    const own = await ownLocalFile(att.filePath);
    if (own && (await exists(own))) return own;
  }
  if (att.storagePath) return sign(att.storagePath);
  if (isDirectUrl(att.filePath)) return att.filePath;
  return null;
}

/**
 * Opens a file or address with the system's handler. Inside the shell only
 * web addresses and files in this device's media folders are handed over.
 */
export async function openWithSystem(target: string | null | undefined): Promise<void> {
  if (!target) return;
  if (!hasNativeBridge()) {
    await openExternalLink(target);
    return;
  }
  try {
    const path = /^https?:/i.test(target) ? target : await ownLocalFile(target);
    if (!path) {
      console.warn(TAG, 'not opened: the file is not one of this device\'s media files:', target);
      return;
    }
    await invoke('plugin:shell|open', { path });
  } catch (e) {
    console.error(TAG, 'opening with the system failed:', messageOf(e));
  }
}
