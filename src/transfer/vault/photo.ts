/** A surgeon's photo as bundle bytes: the local file when it can be read, else the stored object. */
import type { Surgeon } from '../../db';
import { readMediaAsBase64 } from '../../lib/fileTransfer';
import { isDirectUrl } from '../../lib/media';

const lastSegment = (path: string | null | undefined) => (path ? (path.split(/[\\/]/).pop() ?? '') : '');

export function surgeonPhotoName(s: Pick<Surgeon, 'photo_path' | 'photo_storage_path'>): string {
  return lastSegment(s.photo_path) || lastSegment(s.photo_storage_path) || 'photo.jpg';
}

export async function readSurgeonPhoto(s: Pick<Surgeon, 'photo_path' | 'photo_storage_path'>): Promise<string | null> {
  const local = s.photo_path && !s.photo_path.startsWith('blob:') && !isDirectUrl(s.photo_path) ? s.photo_path : null;
  if (!local && !s.photo_storage_path) return null;
  return readMediaAsBase64({ file_path: local, storage_path: s.photo_storage_path ?? null });
}
