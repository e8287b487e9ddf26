/** The "Instruments" tab: the operating surgeon's case cart, two columns of library instruments. */
import { useRef, useState, type KeyboardEvent } from 'react';
import { Pencil } from 'lucide-react';
import type { Instrument } from '../../db/types';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { AddRow } from '../sections/AddRow';
import { RowEditLock } from '../sections/RowEditLock';
import { SectionCard } from '../../ui/SectionCard';
import { lockFieldFor } from '../sections/lockFields';
import './cart.css';

/** "bone_saw blades" → "Bone Saw Blades". */
export function categoryLabel(category: string | null | undefined): string {
  return (category ?? '').replace(/_/g, ' ').replace(/\b\w/g, (c) => c.toUpperCase());
}

interface RowProps {
  instrument: Instrument;
  index: number;
  editing: boolean;
  onEdit: () => void;
  onDone: () => void;
}

function InstrumentRow({ instrument, index, editing, onEdit, onDone }: RowProps) {
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const updateInstrument = useStore((s) => s.updateInstrument);
  const deleteInstrument = useStore((s) => s.deleteInstrument);
  const [text, setText] = useState(instrument.name);
  // Set while "✓" or "✕" is pressed, so the input's leave does not save first; cleared by that leave.
  const skipLeave = useRef(false);
  const save = () => {
    const name = text.trim();
    if (name) void updateInstrument(instrument.id, { name });
    onDone();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      skipLeave.current = true;
      save();
    } else if (e.key === 'Escape') {
      skipLeave.current = true;
      onDone();
    }
  };
  const remove = async () => {
    if (await confirmDialog(`Delete "${instrument.name}"?`, { action: 'Delete' })) await deleteInstrument(instrument.id);
  };
  const category = categoryLabel(instrument.category);
  return (
    <li className="cart-row" data-testid="cart-row">
      <span className="cart-dot" aria-hidden="true" />
      {editing ? (
        <span className="cart-edit">
          <input
            autoFocus
            value={text}
            aria-label="Instrument name"
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKey}
            onBlur={() => {
              if (skipLeave.current) skipLeave.current = false;
              else save();
            }}
          />
          <button type="button" className="step-save" title="Save" onMouseDown={() => (skipLeave.current = true)} onClick={save}>
            ✓
          </button>
          <button type="button" title="Cancel" onMouseDown={() => (skipLeave.current = true)} onClick={onDone}>
            ✕
          </button>
        </span>
      ) : (
        <span className="cart-text">
          <span className="cart-name">{instrument.name}</span>
          {category ? <span className="cart-category">{category}</span> : null}
        </span>
      )}
      {!editing && instrument.is_custom ? <span className="cart-custom">custom</span> : null}
      {!editing ? (
        <span className="cart-buttons">
          <RowEditLock entityId={procId} field={lockFieldFor({ kind: 'instrument', id: instrument.id, index }, surgeonId)} active={editing}>
            <button
              type="button"
              className="icon-button"
              title="Edit"
              aria-label="Edit instrument"
              onClick={() => {
                setText(instrument.name);
                skipLeave.current = false;
                onEdit();
              }}
            >
              <Pencil size={14} aria-hidden="true" />
            </button>
            <button type="button" className="remove-x" title="Delete" onClick={() => void remove()}>
              ×
            </button>
          </RowEditLock>
        </span>
      ) : (
        // The row stays claimed while it is edited.
        <RowEditLock entityId={procId} field={lockFieldFor({ kind: 'instrument', id: instrument.id, index }, surgeonId)} active />
      )}
    </li>
  );
}

export function CaseCartTab() {
  const instruments = useStore((s) => s.instruments);
  const addInstrument = useStore((s) => s.addInstrument);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [adding, setAdding] = useState('');
  const add = () => {
    const name = adding.trim();
    if (!name) return;
    void addInstrument(name);
    setAdding('');
  };
  return (
    <div className="cart-tab">
      <SectionCard title="Case Cart / Instruments" badge="SURGEON PREFERENCE" badgeType="override">
        <ul className="cart-grid">
          {instruments.map((inst, i) => (
            <InstrumentRow
              key={inst.id}
              instrument={inst}
              index={i}
              editing={editingId === inst.id}
              onEdit={() => setEditingId(inst.id)}
              onDone={() => setEditingId(null)}
            />
          ))}
        </ul>
        <AddRow value={adding} placeholder="Add instrument or supply..." onChange={setAdding} onAdd={add} />
        <hr className="step-divider" />
        <MediaGallery context="case_cart" label="Case Cart Photos" accept="image" />
      </SectionCard>
    </div>
  );
}
