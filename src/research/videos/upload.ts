/**
 * The upload button of the three video screens on the shared upload road
 * (pick → row → list read again → cloud upload with its notice, only for a
 * signed-in account → list read again when it settles). The pick is the
 * video one: the native dialog in the shell, the hidden input in a browser,
 * which guards the size itself. A signed-out shell row keeps its local copy
 * for the pending-upload retry.
 */
import { useRef, useState, type RefObject } from 'react';
import { noticedCloudUpload, runUpload, videoPicker } from '../evidence/upload';

/** Where a new video belongs: a procedure or a library section, with its uploader. */
export interface VideoUploadTarget {
  procId?: string | null;
  sectionId?: string | null;
  surgeonId: string | null;
}

export interface VideoUploadControl {
  uploading: boolean;
  start: () => Promise<void>;
  /** Goes on the screen's hidden file input (the browser pick). */
  inputRef: RefObject<HTMLInputElement | null>;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * The upload button's state and action. `reread` shows the screen's list
 * again; it runs after the row is added and once more when the cloud upload
 * has settled (it checks itself that the same procedure or section is shown).
 */
export function useVideoUpload(target: () => VideoUploadTarget | null, reread: () => Promise<unknown>): VideoUploadControl {
  const [uploading, setUploading] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const busy = useRef(false);
  const start = async () => {
    const where = target();
    if (!where || busy.current) return;
    busy.current = true;
    setUploading(true);
    try {
      await runUpload({
        pick: videoPicker(() => inputRef.current),
        target: { procedureId: where.procId ?? null, customSectionId: where.sectionId ?? null, surgeonId: where.surgeonId, context: 'video' },
        reread: async () => void (await reread()),
        upload: noticedCloudUpload,
      });
    } catch (e) {
      console.warn('[research/videos] the video was not added:', messageOf(e));
    } finally {
      busy.current = false;
      setUploading(false);
    }
  };
  return { uploading, start, inputRef };
}
