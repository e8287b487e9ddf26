/** The Word viewer's toolbar: the annotation tools (with a media id), undo and redo, colours, hint and find. */
import { Highlighter, MessageSquarePlus, MousePointer2, Redo2, Search, Strikethrough, Underline, Undo2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { ANNOTATION_COLORS } from '../annotations/colors';

export type WordTool = 'cursor' | 'highlight' | 'underline' | 'strikethrough' | 'note';

const TOOLS: { tool: WordTool; title: string; icon: ReactNode }[] = [
  { tool: 'cursor', title: 'Cursor', icon: <MousePointer2 size={16} /> },
  { tool: 'highlight', title: 'Highlight — select text', icon: <Highlighter size={16} /> },
  { tool: 'underline', title: 'Underline — select text', icon: <Underline size={16} /> },
  { tool: 'strikethrough', title: 'Strikethrough — select text', icon: <Strikethrough size={16} /> },
  { tool: 'note', title: 'Add note — click a spot', icon: <MessageSquarePlus size={16} /> },
];

const COLOR_NAMES: Record<string, string> = { '#fde047': 'Yellow', '#86efac': 'Green', '#f9a8d4': 'Pink', '#93c5fd': 'Blue' };

export const isMarkingTool = (t: WordTool) => t === 'highlight' || t === 'underline' || t === 'strikethrough';

export interface WordToolbarProps {
  annotating: boolean;
  tool: WordTool;
  onTool: (tool: WordTool) => void;
  color: string;
  onColor: (color: string) => void;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  onFind: () => void;
}

export function WordToolbar({ annotating, tool, onTool, color, onColor, canUndo, canRedo, onUndo, onRedo, onFind }: WordToolbarProps) {
  const button = (title: string, icon: ReactNode, onClick: () => void, opts: { active?: boolean; disabled?: boolean } = {}) => (
    <button
      key={title}
      type="button"
      className={`btn btn-ghost btn-sm word-tool${opts.active ? ' is-active' : ''}`}
      title={title}
      aria-label={title}
      aria-pressed={opts.active === undefined ? undefined : opts.active}
      disabled={opts.disabled}
      onClick={onClick}
    >
      {icon}
    </button>
  );
  return (
    <div className="word-toolbar" role="toolbar" aria-label="Document tools">
      {annotating && (
        <>
          {TOOLS.map((t) => button(t.title, t.icon, () => onTool(t.tool), { active: tool === t.tool }))}
          <span className="word-divider" aria-hidden="true" />
          {button('Undo (Ctrl+Z)', <Undo2 size={16} />, onUndo, { disabled: !canUndo })}
          {button('Redo (Ctrl+Shift+Z)', <Redo2 size={16} />, onRedo, { disabled: !canRedo })}
          {tool !== 'cursor' && (
            <span className="word-swatches" role="radiogroup" aria-label="Colour">
              {ANNOTATION_COLORS.map((c) => (
                <button
                  key={c}
                  type="button"
                  role="radio"
                  aria-checked={color === c}
                  aria-label={COLOR_NAMES[c]}
                  title={COLOR_NAMES[c]}
                  className={`word-swatch${color === c ? ' is-active' : ''}`}
                  style={{ background: c }}
                  onClick={() => onColor(c)}
                />
              ))}
            </span>
          )}
          {isMarkingTool(tool) && <span className="word-hint">{`Select text to ${tool} it`}</span>}
        </>
      )}
      <span className="word-toolbar-end">{button('Find (Ctrl+F)', <Search size={16} />, onFind)}</span>
    </div>
  );
}
