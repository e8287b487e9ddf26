/** The rich-text editor of one note page; a new page gets a new editor (and a new saver). */
import { useEffect, useRef, useState } from 'react';
import { EditorContent, useEditor, type JSONContent } from '@tiptap/react';
import type { EditorView } from '@tiptap/pm/view';
import { TextSelection } from '@tiptap/pm/state';
import type { NotePage } from '../../db/types';
import { holdPendingSave } from '../../store';
import { debounce, holdWhilePending } from '../debounce';
import { NOTE_EXTENSIONS, parseNoteDocument } from './extensions';
import { NoteToolbar } from './NoteToolbar';
import { cleanWordHtml, isWordHtml } from './wordHtml';

export const CONTENT_SAVE_DELAY_MS = 600;

export interface NoteEditorProps {
  page: NotePage;
  onSaveContent(document: JSONContent): unknown;
}

/** Tab characters instead of indenting; handled before the editor's own keys. */
function handleTabKeys(view: EditorView, event: KeyboardEvent): boolean {
  const { state } = view;
  const { $from, empty } = state.selection;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  if (event.key === 'Tab' && !event.shiftKey) {
    event.preventDefault();
    view.dispatch(state.tr.insertText('\t'));
    return true;
  }
  if (event.key === 'Tab' && event.shiftKey) {
    event.preventDefault();
    if (before.startsWith('\t')) {
      const start = $from.start();
      view.dispatch(state.tr.delete(start, start + 1));
    }
    return true;
  }
  if (event.key === 'Backspace' && empty && before.endsWith('\t')) {
    const tr = state.tr.delete($from.pos - 1, $from.pos);
    view.dispatch(tr.setSelection(TextSelection.create(tr.doc, $from.pos - 1)));
    return true;
  }
  return false;
}

export function NoteEditor({ page, onSaveContent }: NoteEditorProps) {
  const lastTaken = useRef(page.content);
  const localChange = useRef(false);
  // One saver for the editor's life (the first saver given, which writes to this
  // page): a save still waiting when another page opens goes to this page.
  const [saver] = useState(() => debounce((doc: JSONContent) => onSaveContent(doc), CONTENT_SAVE_DELAY_MS));
  useEffect(() => holdWhilePending(saver, holdPendingSave), [saver]);

  const editor = useEditor({
    extensions: NOTE_EXTENSIONS,
    content: parseNoteDocument(page.content),
    editorProps: {
      attributes: { class: 'note-editor-content', spellcheck: 'true', role: 'textbox', 'aria-multiline': 'true', 'aria-label': 'Note text' },
      handleKeyDown: handleTabKeys,
      handlePaste: (_view, event) => {
        const html = event.clipboardData?.getData('text/html') ?? '';
        if (!html || !isWordHtml(html)) return false;
        try {
          editor?.commands.insertContent(cleanWordHtml(html));
          return true;
        } catch {
          return false;
        }
      },
    },
    onUpdate: ({ editor: e }) => {
      localChange.current = true;
      saver(e.getJSON());
    },
  });

  // A newer version from elsewhere (a sync) replaces the document until the first local change.
  useEffect(() => {
    if (!editor || localChange.current || page.content === lastTaken.current) return;
    lastTaken.current = page.content;
    let doc: unknown;
    try {
      doc = JSON.parse(page.content);
    } catch {
      return;
    }
    if (!doc || typeof doc !== 'object' || typeof (doc as { type?: unknown }).type !== 'string') return;
    editor.chain().setMeta('addToHistory', false).setContent(doc as JSONContent, { emitUpdate: false }).run();
  }, [editor, page.content]);

  if (!editor) return null;
  return (
    <div className="note-editor">
      <NoteToolbar editor={editor} />
      <EditorContent editor={editor} />
    </div>
  );
}
