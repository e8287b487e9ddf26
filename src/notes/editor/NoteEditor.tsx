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
import { insertImageFile, pickAndInsertImage, type AddMedia } from '../images/insertImage';
import { hasNativeBridge } from '../../platform/bridge';
import { openExternalLink } from '../../lib/links';

export const CONTENT_SAVE_DELAY_MS = 600;

export interface NoteEditorProps {
  page: NotePage;
  onSaveContent(document: JSONContent): unknown;
  addMedia?: AddMedia;
}

/** The first picture file among the clipboard's items, if any. */
function pastedPicture(event: ClipboardEvent): File | null {
  for (const item of [...(event.clipboardData?.items ?? [])]) {
    if (!item.type.startsWith('image/')) continue;
    const file = item.getAsFile();
    if (file) return file;
  }
  return null;
}

/** Tab characters instead of indenting; handled before the editor's own keys. */
// Shift+Tab arrives on X11 as the left-tab key, which some engines name "Unidentified"; its code still says Tab.
const isTab = (event: KeyboardEvent) => event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;

function handleTabKeys(view: EditorView, event: KeyboardEvent): boolean {
  const { state } = view;
  const { $from, empty } = state.selection;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  if (isTab(event) && !event.shiftKey) {
    event.preventDefault();
    view.dispatch(state.tr.insertText('\t'));
    return true;
  }
  if (isTab(event) && event.shiftKey) {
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

export function NoteEditor({ page, onSaveContent, addMedia }: NoteEditorProps) {
  const lastTaken = useRef(page.content);
  const localChange = useRef(false);
  // One saver for the editor's life (the first saver given, which writes to this
  // page): a save still waiting when another page opens goes to this page.
  const [saver] = useState(() => debounce((doc: JSONContent) => onSaveContent(doc), CONTENT_SAVE_DELAY_MS));
  useEffect(() => holdWhilePending(saver, holdPendingSave), [saver]);
  const media = useRef(addMedia);
  useEffect(() => {
    media.current = addMedia;
  }, [addMedia]);

  const editor = useEditor({
    extensions: NOTE_EXTENSIONS,
    content: parseNoteDocument(page.content),
    editorProps: {
      attributes: { class: 'note-editor-content', spellcheck: 'true', role: 'textbox', 'aria-multiline': 'true', 'aria-label': 'Note text' },
      handleKeyDown: handleTabKeys,
      handleClick: (_view, _pos, event) => {
        // Inside the shell a link leaves through the system's browser, never in the app's own window.
        const link = (event.target as HTMLElement | null)?.closest?.('a[href]');
        const href = link?.getAttribute('href');
        if (!hasNativeBridge() || !href) return false;
        event.preventDefault();
        void openExternalLink(href);
        return true;
      },
      handlePaste: (_view, event) => {
        const picture = pastedPicture(event);
        if (picture && editor) {
          void insertImageFile(editor, picture, media.current);
          return true;
        }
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
      <NoteToolbar editor={editor} onInsertImage={() => void pickAndInsertImage(editor, media.current)} />
      <EditorContent editor={editor} />
    </div>
  );
}
