/**
 * The editing state the evidence screens share: the reference form with its
 * submit, edit and delete through the content writer, and the notes draft.
 *
 * A refused write keeps the form open with its values; the notes editor
 * shows its own draft, so text typed while an earlier save runs is never
 * replaced by an older written value (the writer saves only the newest).
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ReferenceCardActions } from './ReferenceCard';
import { confirmDialog } from '../../platform/files';
import type { ContentChange, ResearchContent } from '../contentWriter';
import { emptyEvidenceForm, formOf, refField, type EvidenceForm, type EvidenceRef } from '../records';
import { reportWriteFailure } from './failures';

export type ContentWrite = (change: ContentChange) => Promise<ResearchContent>;

export const deleteReferenceQuestion = (ref: EvidenceRef | undefined) => `Delete reference "${refField(ref, 'title') || 'this reference'}"?`;
export const deleteFileQuestion = (fileName: string | null | undefined) => `Delete "${fileName || 'this file'}"?`;

/** Asks before a paper goes, then deletes it; true once it is gone (a failure is told, a refusal left to its notice). */
export async function confirmAndDeletePaper(paper: { id: number; file_name: string | null }, deleteMedia: (id: number) => Promise<void>): Promise<boolean> {
  if (!(await confirmDialog(deleteFileQuestion(paper.file_name), { action: 'Delete' }))) return false;
  try {
    await deleteMedia(paper.id);
    return true;
  } catch (e) {
    reportWriteFailure(e);
    return false;
  }
}

export interface ReferenceEditor {
  open: boolean;
  editingIndex: number | null;
  form: EvidenceForm;
  setForm: (form: EvidenceForm) => void;
  openNew: () => void;
  openEdit: (index: number) => void;
  cancel: () => void;
  /** Closes the form and keeps its values (another procedure was opened). */
  hide: () => void;
  submit: () => Promise<void>;
  remove: (index: number) => Promise<void>;
  /** Lays a looked-up citation's seven members over the form and opens it in the mode it had. */
  applyCitation: (result: EvidenceForm) => void;
}

/** `write` is null while the content could not be read: every save is refused then. */
export function useReferenceEditor(references: readonly EvidenceRef[], write: ContentWrite | null): ReferenceEditor {
  const [open, setOpen] = useState(false);
  const [editingIndex, setEditingIndex] = useState<number | null>(null);
  const [form, setForm] = useState<EvidenceForm>(emptyEvidenceForm);
  // The reference as it was when its edit began, so the writer can find it again.
  const seen = useRef<EvidenceRef | null>(null);

  const reset = () => {
    setForm(emptyEvidenceForm());
    setEditingIndex(null);
    seen.current = null;
    setOpen(false);
  };

  const submit = async () => {
    if (!form.title.trim() || !write) return;
    const change: ContentChange =
      editingIndex !== null && seen.current ? { kind: 'editRef', index: editingIndex, seen: seen.current, form } : { kind: 'appendRef', form };
    try {
      await write(change);
    } catch (e) {
      reportWriteFailure(e);
      return;
    }
    reset();
  };

  const remove = async (index: number) => {
    const ref = references[index];
    if (!ref || !write) return;
    if (!(await confirmDialog(deleteReferenceQuestion(ref), { action: 'Delete' }))) return;
    try {
      await write({ kind: 'removeRef', index, seen: ref });
    } catch (e) {
      reportWriteFailure(e);
    }
  };

  return {
    open,
    editingIndex,
    form,
    setForm,
    openNew: () => {
      setForm(emptyEvidenceForm());
      setEditingIndex(null);
      seen.current = null;
      setOpen(true);
    },
    openEdit: (index) => {
      const ref = references[index];
      if (!ref) return;
      setForm(formOf(ref));
      setEditingIndex(index);
      seen.current = ref;
      setOpen(true);
    },
    cancel: reset,
    hide: () => setOpen(false),
    submit,
    remove,
    applyCitation: (result) => {
      setForm((f) => ({ ...f, ...formOf(result) }));
      setOpen(true);
    },
  };
}

/**
 * The notes editor's own draft of `stored` for the content named `key`. Each
 * change is written at once; the editor keeps showing the draft, and takes
 * the stored text again only for another key or when no save of its own is
 * under way (a pull, another screen's edit).
 */
export function useNotesDraft(key: string, stored: string, write: ContentWrite | null): [string, (text: string) => void] {
  const [draft, setDraft] = useState(stored);
  const pending = useRef(0);
  const told = useRef(false);
  const shownKey = useRef(key);

  useEffect(() => {
    if (shownKey.current !== key) {
      shownKey.current = key;
      setDraft(stored);
      return;
    }
    if (pending.current === 0) setDraft(stored);
  }, [key, stored]);

  const change = useCallback(
    (text: string) => {
      setDraft(text);
      if (!write) return;
      pending.current++;
      write({ kind: 'setNotes', notes: text })
        .then(
          () => void (told.current = false),
          (e: unknown) => {
            // One box per run of failures, not one per keystroke.
            if (!told.current) reportWriteFailure(e);
            told.current = true;
          },
        )
        .finally(() => void pending.current--);
    },
    [write],
  );
  return [draft, change];
}

/** Card buttons that stay the same object across renders and act on the editor as it is at the click. */
export function useCardActions(editor: ReferenceEditor, bibtex?: ReferenceCardActions['bibtex']): ReferenceCardActions {
  const latest = useRef({ editor, bibtex });
  useEffect(() => {
    latest.current = { editor, bibtex };
  });
  const hasBibtex = bibtex !== undefined;
  return useMemo(
    () => ({
      edit: (index: number) => latest.current.editor.openEdit(index),
      remove: (index: number) => void latest.current.editor.remove(index),
      bibtex: hasBibtex ? (ref: EvidenceRef, index: number) => latest.current.bibtex?.(ref, index) : undefined,
    }),
    [hasBibtex],
  );
}
