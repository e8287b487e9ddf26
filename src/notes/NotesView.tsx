/** The notes screen: the open page, or the overview of all sections. */
import { useMemo, useEffect, useState } from 'react';
import type { JSONContent } from '@tiptap/react';
import type { JsonValue, NotePage } from '../db/types';
import { holdPendingSave, useStore } from '../store';
import { debounce, holdWhilePending } from './debounce';
import { NoteEditor } from './editor/NoteEditor';
import { NotesHome } from './NotesHome';
import { NoteExportMenu } from './NoteExportMenu';
import { AttachmentBar } from './attachments/AttachmentBar';
import { attachmentList, type NoteAttachment } from './attachments/attach';
import { getNotePageAttachments } from '../db';
import './notes.css';

export const TITLE_SAVE_DELAY_MS = 500;

function formatEdited(iso: string | undefined): string | null {
  if (!iso) return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d.toLocaleString();
}

function NotePageScreen({ page }: { page: NotePage }) {
  const selectNotePage = useStore((s) => s.selectNotePage);
  const updateNotePage = useStore((s) => s.updateNotePage);
  const addMedia = useStore((s) => s.addMedia);
  const [title, setTitle] = useState(page.title);
  const [attachments, setAttachments] = useState<NoteAttachment[]>([]);
  useEffect(() => {
    let live = true;
    getNotePageAttachments(page.id)
      .then((list) => live && setAttachments(attachmentList(list)))
      .catch(() => live && setAttachments([]));
    return () => {
      live = false;
    };
  }, [page.id]);
  const changeAttachments = (list: NoteAttachment[]) => {
    setAttachments(list);
    void Promise.resolve(updateNotePage(page.id, { attachments: list as unknown as JsonValue[] })).catch((e: unknown) =>
      console.error('[notes] saving the attachment list failed:', e instanceof Error ? e.message : e),
    );
  };
  // Made for this page: a title save still waiting after another page opens keeps this page's id.
  const saveTitle = useMemo(() => debounce((text: string) => updateNotePage(page.id, { title: text }), TITLE_SAVE_DELAY_MS), [page.id, updateNotePage]);
  useEffect(() => holdWhilePending(saveTitle, holdPendingSave), [saveTitle]);
  const edited = formatEdited(page.updated_at);
  return (
    <div className="note-page">
      <div className="note-page-header">
        <button type="button" className="link-button" onClick={() => selectNotePage(null)}>
          ← Notes
        </button>
        <NoteExportMenu page={page} />
      </div>
      <input
        type="text"
        className="note-title"
        placeholder="Page title..."
        aria-label="Page title"
        value={title}
        onChange={(e) => {
          setTitle(e.target.value);
          saveTitle(e.target.value);
        }}
      />
      {edited && <p className="note-edited muted">Last edited {edited}</p>}
      <AttachmentBar pageId={page.id} attachments={attachments} onAttachmentsChange={changeAttachments} />
      <NoteEditor
        page={page}
        addMedia={addMedia}
        onSaveContent={(doc: JSONContent) => updateNotePage(page.id, { content: JSON.stringify(doc) })}
      />
    </div>
  );
}

function NotesScreen() {
  const noteSections = useStore((s) => s.noteSections);
  const notePages = useStore((s) => s.notePages);
  const selectedId = useStore((s) => s.selectedNotePageId);
  const selectNotePage = useStore((s) => s.selectNotePage);
  const deleteNoteSection = useStore((s) => s.deleteNoteSection);
  const deleteNotePage = useStore((s) => s.deleteNotePage);
  const addNotePage = useStore((s) => s.addNotePage);
  const renameNoteSection = useStore((s) => s.renameNoteSection);
  if (noteSections.length === 0) {
    return (
      <div className="empty-state">
        <p>No sections yet</p>
        <p className="muted">Add a section in the sidebar to get started</p>
      </div>
    );
  }
  const page = selectedId ? notePages.find((p) => p.id === selectedId) : undefined;
  if (page) return <NotePageScreen key={page.id} page={page} />;
  return (
    <NotesHome
      noteSections={noteSections}
      notePages={notePages}
      {...{ selectNotePage, deleteNoteSection, deleteNotePage, addNotePage, renameNoteSection }}
    />
  );
}

export default function NotesView() {
  return (
    <div className="notes-view" data-view="Notes">
      <NotesScreen />
    </div>
  );
}
