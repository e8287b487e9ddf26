/** The formatting bar above a note. Buttons act on press so the text keeps the focus and selection. */
import { useState, type ReactNode } from 'react';
import { useEditorState, type Editor } from '@tiptap/react';
import { Image as ImageIcon, Link2 } from 'lucide-react';
import { LinkDialog } from './LinkDialog';

interface ToolProps {
  label: ReactNode;
  title: string;
  run: () => void;
  active?: boolean;
  disabled?: boolean;
}

function Tool({ label, title, run, active, disabled }: ToolProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      className={`note-tool${active ? ' active' : ''}`}
      onMouseDown={(e) => {
        e.preventDefault();
        if (!disabled) run();
      }}
    >
      {label}
    </button>
  );
}

const Divider = () => <span className="note-tool-divider" aria-hidden="true" />;

/** Sets or removes the link of the selection, or of the whole link around the cursor. */
export function applyLink(editor: Editor, text: string | null): void {
  const href = (text ?? '').trim();
  const chain = editor.chain().focus().extendMarkRange('link');
  if (!href) chain.unsetLink().run();
  else chain.setLink({ href }).run();
}

export function NoteToolbar({ editor, onInsertImage }: { editor: Editor; onInsertImage?: () => void }) {
  const [linkOpen, setLinkOpen] = useState(false);
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      canUndo: e.can().undo(),
      canRedo: e.can().redo(),
      bold: e.isActive('bold'),
      italic: e.isActive('italic'),
      underline: e.isActive('underline'),
      strike: e.isActive('strike'),
      h1: e.isActive('heading', { level: 1 }),
      h2: e.isActive('heading', { level: 2 }),
      h3: e.isActive('heading', { level: 3 }),
      left: e.isActive({ textAlign: 'left' }),
      center: e.isActive({ textAlign: 'center' }),
      right: e.isActive({ textAlign: 'right' }),
      justify: e.isActive({ textAlign: 'justify' }),
      bullet: e.isActive('bulletList'),
      ordered: e.isActive('orderedList'),
      task: e.isActive('taskList'),
      link: e.isActive('link'),
      inTable: e.isActive('table'),
      color: (e.getAttributes('textStyle').color as string | undefined) ?? '#111827',
      highlight: (e.getAttributes('highlight').color as string | undefined) ?? '#fef08a',
    }),
  });
  const c = () => editor.chain().focus();
  return (
    <div className="note-toolbar" role="toolbar" aria-label="Formatting">
      <Tool label="↺" title="Undo" run={() => c().undo().run()} disabled={!state.canUndo} />
      <Tool label="↻" title="Redo" run={() => c().redo().run()} disabled={!state.canRedo} />
      <Divider />
      <Tool label={<b>B</b>} title="Bold" run={() => c().toggleBold().run()} active={state.bold} />
      <Tool label={<i>I</i>} title="Italic" run={() => c().toggleItalic().run()} active={state.italic} />
      <Tool label={<u>U</u>} title="Underline" run={() => c().toggleUnderline().run()} active={state.underline} />
      <Tool label={<s>S</s>} title="Strikethrough" run={() => c().toggleStrike().run()} active={state.strike} />
      <Divider />
      {([1, 2, 3] as const).map((level) => (
        <Tool key={level} label={`H${level}`} title={`Heading ${level}`} run={() => c().toggleHeading({ level }).run()} active={state[`h${level}`]} />
      ))}
      <Divider />
      <Tool label="L" title="Align left" run={() => c().setTextAlign('left').run()} active={state.left} />
      <Tool label="C" title="Align center" run={() => c().setTextAlign('center').run()} active={state.center} />
      <Tool label="R" title="Align right" run={() => c().setTextAlign('right').run()} active={state.right} />
      <Tool label="J" title="Justify" run={() => c().setTextAlign('justify').run()} active={state.justify} />
      <Divider />
      <Tool label="• List" title="Bullet list" run={() => c().toggleBulletList().run()} active={state.bullet} />
      <Tool label="1. List" title="Numbered list" run={() => c().toggleOrderedList().run()} active={state.ordered} />
      <Tool label="☑ To-do" title="To-do checklist" run={() => c().toggleTaskList().run()} active={state.task} />
      <Divider />
      <input
        type="color"
        className="note-color"
        title="Text color"
        aria-label="Text color"
        value={state.color}
        onChange={(e) => c().setColor(e.target.value).run()}
      />
      <input
        type="color"
        className="note-color"
        title="Highlight"
        aria-label="Highlight"
        value={state.highlight}
        onChange={(e) => c().setHighlight({ color: e.target.value }).run()}
      />
      <Tool label="✕" title="Clear text/highlight color" run={() => c().unsetColor().unsetHighlight().run()} />
      <Divider />
      <Tool label={<Link2 size={15} aria-hidden="true" />} title="Insert or edit link" run={() => setLinkOpen(true)} active={state.link} />
      <Tool label="― Rule" title="Horizontal rule" run={() => c().setHorizontalRule().run()} />
      <Tool label="▦ Table" title="Insert table" run={() => c().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run()} />
      {state.inTable && (
        <>
          <Tool label="+Row" title="Add row after" run={() => c().addRowAfter().run()} />
          <Tool label="+Col" title="Add column after" run={() => c().addColumnAfter().run()} />
          <Tool label="-Row" title="Delete row" run={() => c().deleteRow().run()} />
          <Tool label="-Col" title="Delete column" run={() => c().deleteColumn().run()} />
          <Tool label="✕ Table" title="Delete table" run={() => c().deleteTable().run()} />
        </>
      )}
      <Divider />
      <Tool
        label={
          <>
            <ImageIcon size={15} aria-hidden="true" /> Image
          </>
        }
        title="Insert image"
        run={() => onInsertImage?.()}
      />
      {linkOpen && (
        <LinkDialog
          initialUrl={(editor.getAttributes('link').href as string | undefined) ?? ''}
          onSubmit={(text) => applyLink(editor, text)}
          onClose={() => setLinkOpen(false)}
        />
      )}
    </div>
  );
}
