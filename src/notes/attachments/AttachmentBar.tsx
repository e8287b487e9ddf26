/** The attachments of a note page: "+ Upload File", one chip per file, a preview of PDFs and Word files. */
import { useState } from 'react';
import { Download, Eye, X } from 'lucide-react';
import { fileKind } from '../../db';
import { KindIcon } from './KindIcon';
import { hasNativeBridge } from '../../platform/bridge';
import { confirmDialog, pickFile, saveFileCopy } from '../../platform/files';
import { useStore } from '../../store';
import { ATTACH_FAILED, ATTACHMENT_EXTENSIONS, attachNoteFile, openWithSystem, resolveAttachmentUrl, type NoteAttachment, type PickedAttachment } from './attach';
import { AttachmentPreview } from './AttachmentPreview';
import { ownLocalFile } from '../../lib/localFiles';

export interface AttachmentBarProps {
  pageId: string;
  attachments: NoteAttachment[];
  onAttachmentsChange(list: NoteAttachment[]): void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** A browser has no native dialog: the picked file's bytes, without a local path. */
function pickInBrowser(): Promise<PickedAttachment | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = ATTACHMENT_EXTENSIONS.map((e) => `.${e}`).join(',');
    input.onchange = () => {
      const file = input.files?.[0];
      resolve(file ? { fileName: file.name, bytes: file } : null);
    };
    input.oncancel = () => resolve(null);
    input.click();
  });
}

/** Said when an attachment has neither a local file of this device nor a cloud copy to save from. */
export const NOTHING_TO_SAVE = 'This attachment’s file is not on this device or in the cloud, so there is nothing to save a copy of.';
export const SAVE_FAILED = 'The copy could not be saved. Please try again.';

/**
 * "Save a copy": the sentence to show when nothing could be saved (null when
 * saved or cancelled). The path came with the page, perhaps from another
 * member: only this device's media folders are read, so a path or link that
 * leads elsewhere is never copied anywhere.
 */
export async function saveAttachmentCopy(att: NoteAttachment): Promise<string | null> {
  try {
    const sourcePath = await ownLocalFile(att.filePath);
    const storagePath = att.storagePath || null;
    if (!sourcePath && !storagePath) {
      if (att.filePath) console.warn('[notes/attachments] not saved: the file is not one of this device\'s media files:', att.filePath);
      return NOTHING_TO_SAVE;
    }
    await saveFileCopy({ sourcePath, storagePath, suggestedName: att.fileName });
    return null;
  } catch (e) {
    console.error('[notes/attachments] saving a copy failed:', messageOf(e));
    return SAVE_FAILED;
  }
}

export function AttachmentBar({ pageId, attachments, onAttachmentsChange }: AttachmentBarProps) {
  const userId = useStore((s) => s.authUser?.id ?? null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState<NoteAttachment | null>(null);

  const upload = async () => {
    setError(null);
    setBusy(true);
    try {
      const picked = hasNativeBridge() ? await pickFile({ extensions: ATTACHMENT_EXTENSIONS, filterName: 'Documents', withBytes: true }) : await pickInBrowser();
      if (!picked) return;
      const att = await attachNoteFile(picked, { pageId, userId });
      onAttachmentsChange([...attachments, att]);
    } catch (e) {
      setError(messageOf(e) || ATTACH_FAILED);
    } finally {
      setBusy(false);
    }
  };

  const preview = async (att: NoteAttachment) => {
    const kind = fileKind(att.fileName);
    if (kind === 'pdf' || kind === 'word') setPreviewing(att);
    else await openWithSystem(await resolveAttachmentUrl(att));
  };

  const saveCopy = (att: NoteAttachment) => {
    setError(null);
    void saveAttachmentCopy(att).then((problem) => problem && setError(problem));
  };

  const remove = async (att: NoteAttachment) => {
    if (!(await confirmDialog(`Delete "${att.fileName || 'this attachment'}"?`, { action: 'Delete' }))) return;
    onAttachmentsChange(attachments.filter((a) => a.id !== att.id));
  };

  return (
    <section className="note-attachments" aria-label="Attachments">
      <div className="note-attachments-head">
        <strong>Attachments{attachments.length > 0 ? ` (${attachments.length})` : ''}</strong>
        <span className="muted">PDF, DOC, DOCX</span>
        <button type="button" className="btn btn-sm note-attach-button" disabled={busy} onClick={() => void upload()}>
          {busy ? 'Uploading…' : '+ Upload File'}
        </button>
      </div>
      {error && (
        <p className="note-attachments-error" role="alert">
          {error}
        </p>
      )}
      {attachments.length > 0 && (
        <ul className="note-attachment-chips">
          {attachments.map((att) => (
            <li key={att.id} role="listitem" className="note-attachment-chip" aria-label={att.fileName}>
              <KindIcon fileName={att.fileName} />
              <span className="note-attachment-name" title={att.fileName}>
                {att.fileName}
              </span>
              <span className="note-attachment-date muted">{new Date(att.uploadedAt).toLocaleDateString()}</span>
              <button type="button" className="note-chip-button" title="Preview" onClick={() => void preview(att)}>
                <Eye size={14} aria-hidden="true" /> Preview
              </button>
              <button type="button" className="note-chip-button" title="Save a copy" aria-label="Save a copy" onClick={() => saveCopy(att)}>
                <Download size={14} aria-hidden="true" />
              </button>
              <button type="button" className="note-chip-button" title="Remove" aria-label="Remove" onClick={() => void remove(att)}>
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      {previewing && <AttachmentPreview att={previewing} onClose={() => setPreviewing(null)} onDownload={() => saveCopy(previewing)} />}
    </section>
  );
}
