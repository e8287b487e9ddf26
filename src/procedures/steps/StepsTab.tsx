/** The "Steps" tab: shared indications, the TXA tracker, the surgeon's steps and the operative note. */
import { useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { MessageSquare, Pencil } from 'lucide-react';
import type { ProcedureStep } from '../../db/types';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { useStore } from '../../store';
import { AddRow } from '../sections/AddRow';
import { RowEditLock } from '../sections/RowEditLock';
import { SectionCard } from '../../ui/SectionCard';
import { SectionEditor } from '../sections/SectionEditor';
import { lockFieldFor } from '../sections/lockFields';
import { OperativeNote } from './OperativeNote';
import { movedItem, typedStepTarget } from './stepOrder';
import { TxaTracker } from './TxaTracker';
import './steps.css';

const NOTE_PLACEHOLDER = 'Add a note for this step — technique tip, caution, instrument preference…';

function PositionField({ index, count, onMove }: { index: number; count: number; onMove: (to: number) => void }) {
  const [text, setText] = useState(String(index + 1));
  const commit = () => {
    const to = typedStepTarget(text, index, count);
    if (to === null) setText(String(index + 1));
    else onMove(to);
  };
  return (
    <input
      className="step-number-field"
      value={text}
      aria-label={`Position of step ${index + 1}`}
      title="Type a new position and press Enter to reorder"
      onClick={(e) => e.currentTarget.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === 'Escape') {
          e.preventDefault();
          if (e.key === 'Escape') setText(String(index + 1));
          e.currentTarget.blur();
        }
      }}
    />
  );
}

interface StepRowProps {
  step: ProcedureStep;
  index: number;
  count: number;
  editingIndex: number | null;
  noteIndex: number | null;
  dragIndex: number | null;
  overIndex: number | null;
  setEditingIndex: (i: number | null) => void;
  setNoteIndex: (i: number | null) => void;
  onMove: (from: number, to: number) => void;
  drag: { start: (i: number) => void; over: (i: number) => void; drop: (i: number) => void; end: () => void };
}

function StepRow({ step, index, count, editingIndex, noteIndex, dragIndex, overIndex, setEditingIndex, setNoteIndex, onMove, drag }: StepRowProps) {
  const updateStep = useStore((s) => s.updateStep);
  const deleteStep = useStore((s) => s.deleteStep);
  const procId = useStore((s) => s.selectedProcId);
  const [draft, setDraft] = useState(step.step_text ?? '');
  const [note, setNote] = useState(step.comment ?? '');
  // "✓" and "✕" are pressed before the input's leave-save would run; the press decides.
  const decided = useRef(false);
  const editing = editingIndex === index;
  const anyEditing = editingIndex !== null;
  const noteOpen = noteIndex === index;
  const highlighted = !!step.is_highlighted;
  const hasNote = !!(step.comment ?? '').trim();

  const startEdit = () => {
    decided.current = false;
    setDraft(step.step_text ?? '');
    setEditingIndex(index);
  };
  const save = () => {
    const text = draft.trim();
    if (text) void updateStep(index, { step_text: text });
    setEditingIndex(null);
  };
  const cancel = () => setEditingIndex(null);
  const decide = (run: () => void) => () => {
    decided.current = true;
    run();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      decided.current = true;
      save();
    } else if (e.key === 'Escape') {
      decided.current = true;
      cancel();
    }
  };
  const openNote = () => {
    setNote(step.comment ?? '');
    setNoteIndex(noteOpen ? null : index);
  };
  const saveNote = (text: string) => {
    void updateStep(index, { comment: text });
    setNoteIndex(null);
  };

  const classes = ['step-row', step.is_critical ? 'critical' : '', highlighted ? 'highlighted' : '', overIndex === index && dragIndex !== index ? 'drop-target' : '']
    .filter(Boolean)
    .join(' ');
  const dragProps = anyEditing
    ? {}
    : {
        draggable: true,
        onDragStart: (e: DragEvent) => {
          e.dataTransfer?.setData('text/plain', String(index));
          drag.start(index);
        },
        onDragOver: (e: DragEvent) => {
          e.preventDefault();
          drag.over(index);
        },
        onDrop: (e: DragEvent) => {
          e.preventDefault();
          drag.drop(index);
        },
        onDragEnd: drag.end,
      };

  return (
    <li className={classes} style={dragIndex === index ? { opacity: 0.4 } : undefined} {...dragProps} data-testid="step-row">
      <div className="step-main">
        {anyEditing ? (
          <span className="step-badge">{index + 1}</span>
        ) : (
          <>
            <span className="step-handle" aria-hidden="true">
              ⠿
            </span>
            <PositionField key={`${count}:${index}`} index={index} count={count} onMove={(to) => onMove(index, to)} />
          </>
        )}
        <div className="step-body">
          {editing ? (
            <span className="step-edit">
              <input
                autoFocus
                value={draft}
                aria-label="Step text"
                onChange={(e) => setDraft(e.target.value)}
                onKeyDown={onKey}
                onBlur={() => {
                  if (!decided.current) save();
                }}
              />
              <button type="button" className="step-save" title="Save" onMouseDown={() => (decided.current = true)} onClick={decide(save)}>
                ✓
              </button>
              <button type="button" className="step-cancel" title="Cancel" onMouseDown={() => (decided.current = true)} onClick={decide(cancel)}>
                ✕
              </button>
            </span>
          ) : (
            <span className="step-text">
              {step.step_text}
              {step.is_critical ? <span className="step-critical-tag">critical</span> : null}
            </span>
          )}
          {hasNote && !noteOpen ? (
            <button type="button" className="step-note-line" onClick={openNote}>
              <MessageSquare size={12} aria-hidden="true" /> <em>{step.comment}</em>
            </button>
          ) : null}
        </div>
        <span className="step-buttons">
          <button
            type="button"
            className={`step-highlight${highlighted ? ' on' : ''}`}
            title={highlighted ? 'Remove highlight' : 'Highlight step'}
            onClick={() => void updateStep(index, { is_highlighted: highlighted ? 0 : 1, is_critical: highlighted ? 0 : 1 })}
          >
            ◆
          </button>
          <button type="button" className="icon-button" title={noteOpen ? 'Close comment' : hasNote ? 'Edit comment' : 'Add comment'} onClick={openNote}>
            <MessageSquare size={14} aria-hidden="true" />
          </button>
          <RowEditLock entityId={procId} field={lockFieldFor({ kind: 'step', id: step.id, index }, null)} active={editing}>
            <button type="button" className="icon-button" title="Edit" onClick={startEdit}>
              <Pencil size={14} aria-hidden="true" />
            </button>
            <button type="button" className="remove-x" title="Delete" onClick={() => void deleteStep(index)}>
              ×
            </button>
          </RowEditLock>
        </span>
      </div>
      {noteOpen ? (
        <div className="step-note-editor">
          <textarea
            rows={3}
            spellCheck
            autoFocus
            value={note}
            placeholder={NOTE_PLACEHOLDER}
            onChange={(e) => setNote(e.target.value)}
            onKeyDown={(e) => e.key === 'Escape' && setNoteIndex(null)}
          />
          <span className="step-note-buttons">
            {hasNote ? (
              <button type="button" className="btn btn-small" onClick={() => saveNote('')}>
                Remove
              </button>
            ) : null}
            <button type="button" className="btn btn-small" onClick={() => setNoteIndex(null)}>
              Cancel
            </button>
            <button type="button" className="btn btn-small btn-primary" onClick={() => saveNote(note.trim())}>
              Save
            </button>
          </span>
        </div>
      ) : null}
    </li>
  );
}

function StepList() {
  const steps = useStore((s) => s.steps);
  const addStep = useStore((s) => s.addStep);
  const reorderSteps = useStore((s) => s.reorderSteps);
  const [editingIndex, setEditingIndex] = useState<number | null>(null);
  const [noteIndex, setNoteIndex] = useState<number | null>(null);
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [overIndex, setOverIndex] = useState<number | null>(null);
  const [adding, setAdding] = useState('');
  const rows = steps.map((s) => (typeof s === 'string' ? ({ step_text: s } as unknown as ProcedureStep) : s));

  const move = (from: number, to: number) => {
    if (from === to) return;
    void reorderSteps(movedItem(steps, from, to));
  };
  const endDrag = () => {
    setDragIndex(null);
    setOverIndex(null);
  };
  const drag = {
    start: (i: number) => setDragIndex(i),
    over: (i: number) => setOverIndex(i),
    drop: (i: number) => {
      if (dragIndex !== null) move(dragIndex, i);
      endDrag();
    },
    end: endDrag,
  };
  const add = () => {
    const text = adding.trim();
    if (!text) return;
    void addStep(text);
    setAdding('');
  };

  return (
    <>
      <ol className="step-list">
        {rows.map((step, i) => (
          <StepRow
            key={step.id ?? `i${i}`}
            step={step}
            index={i}
            count={rows.length}
            editingIndex={editingIndex}
            noteIndex={noteIndex}
            dragIndex={dragIndex}
            overIndex={overIndex}
            setEditingIndex={setEditingIndex}
            setNoteIndex={setNoteIndex}
            onMove={move}
            drag={drag}
          />
        ))}
      </ol>
      <AddRow value={adding} placeholder="Add a step..." onChange={setAdding} onAdd={add} />
      <hr className="step-divider" />
      <MediaGallery context="steps_reference" label="Step Reference Images" accept="image" />
    </>
  );
}

export function StepsTab() {
  const shared = useStore((s) => s.sharedContent);
  const procId = useStore((s) => s.selectedProcId);
  const saveSharedField = useStore((s) => s.saveSharedField);
  return (
    <div className="steps-tab">
      <SectionCard title="Indications" badge="SHARED" badgeType="shared">
        <SectionEditor
          value={shared?.indications}
          placeholder="Enter surgical indications for this procedure..."
          onSave={(html) => void saveSharedField('indications', html)}
          lockEntityId={procId}
          lockField={lockFieldFor({ kind: 'shared', field: 'indications' }, null)}
        />
      </SectionCard>
      <SectionCard title="Contraindications" badge="SHARED" badgeType="shared">
        <SectionEditor
          value={shared?.contraindications}
          placeholder="Enter contraindications..."
          onSave={(html) => void saveSharedField('contraindications', html)}
          lockEntityId={procId}
          lockField={lockFieldFor({ kind: 'shared', field: 'contraindications' }, null)}
        />
      </SectionCard>
      <TxaTracker variant="study" />
      <SectionCard title="Surgical Steps" badge="SURGEON PREFERENCE" badgeType="override">
        <StepList />
      </SectionCard>
      <SectionCard title="Procedure" badge="SURGEON PREFERENCE" badgeType="override">
        <OperativeNote />
      </SectionCard>
    </div>
  );
}
