/** Putting pictures into a note: a copy in the local media folder, a "notes" media row, an upload started. */
import type { Editor } from '@tiptap/core';
import { uploadMediaBytes } from '../../lib/media';
import { bytesToBase64 } from '../../lib/fileTransfer';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';
import { MEDIA_FOLDER } from '../../platform/files';
import { useStore } from '../../store';
import type { LocalImageAttrs } from './localImage';

export type AddMedia = (input: { filePath: string; fileName: string; context: string }) => Promise<number | null>;

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp'];

const baseName = (path: string) => path.split(/[/\\]/).pop() ?? '';

function insertNode(editor: Editor, attrs: Partial<LocalImageAttrs>): void {
  editor.chain().focus().insertContent({ type: 'localImage', attrs }).run();
}

async function readAsDataUrl(file: File): Promise<string> {
  return `data:${file.type};base64,${bytesToBase64(new Uint8Array(await file.arrayBuffer()))}`;
}

async function mediaFolder(): Promise<string> {
  const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
  const folder = await invoke('plugin:path|join', { paths: [root, MEDIA_FOLDER] });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  return folder;
}

/** Creates the media row of a copied picture and starts its upload (when signed in) without waiting. */
async function recordPicture(filePath: string, fileName: string, addMedia: AddMedia | undefined): Promise<number | null> {
  if (!addMedia) return null;
  const mediaId = await addMedia({ filePath, fileName, context: 'notes' });
  const { authUser, selectedProcId, updateMediaMeta } = useStore.getState();
  if (mediaId !== null && authUser?.id) {
    void uploadMediaBytes(mediaId, { filePath, fileName, procId: selectedProcId, context: 'notes', userId: authUser.id, updateMediaMeta: (id, fields) => updateMediaMeta(id, { ...fields }) });
  }
  return mediaId;
}

/** Inserts a picture file at the cursor; files that are not pictures are ignored. */
export async function insertImageFile(editor: Editor, file: File, addMedia?: AddMedia): Promise<void> {
  if (!file.type.startsWith('image/')) return;
  const fileName = baseName(file.name) || 'image';
  if (hasNativeBridge()) {
    try {
      const folder = await mediaFolder();
      const path = await invoke('plugin:path|join', { paths: [folder, `${Date.now()}_${fileName}`] });
      await invoke('plugin:fs|write_file', { path, data: new Uint8Array(await file.arrayBuffer()) });
      const mediaId = await recordPicture(path, fileName, addMedia);
      insertNode(editor, { src: path, alt: fileName, mediaId });
      return;
    } catch (e) {
      console.error('[notes] Image insert failed:', e instanceof Error ? e.message : e);
    }
  }
  insertNode(editor, { src: await readAsDataUrl(file), alt: fileName });
}

/**
 * The toolbar's picture action. In the shell: the native open dialog, the
 * chosen file copied into the media folder; a failure is logged and nothing
 * is inserted. In a browser: a file input.
 */
export async function pickAndInsertImage(editor: Editor, addMedia?: AddMedia): Promise<void> {
  if (!hasNativeBridge()) {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.onchange = () => {
      const file = input.files?.[0];
      if (file) void insertImageFile(editor, file, addMedia);
    };
    input.click();
    return;
  }
  try {
    const picked = await invoke('plugin:dialog|open', { options: { multiple: false, filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }] } });
    const source = Array.isArray(picked) ? picked[0] : picked;
    if (!source) return;
    const fileName = baseName(source);
    const folder = await mediaFolder();
    const path = await invoke('plugin:path|join', { paths: [folder, `${Date.now()}_${fileName}`] });
    await invoke('plugin:fs|copy_file', { fromPath: source, toPath: path });
    const mediaId = await recordPicture(path, fileName, addMedia);
    insertNode(editor, { src: path, alt: fileName, mediaId });
  } catch (e) {
    console.error('[notes] Image insert failed:', e instanceof Error ? e.message : e);
  }
}
