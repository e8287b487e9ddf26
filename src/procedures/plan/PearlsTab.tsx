/** The "Pearls" tab: the operating surgeon's short tips and warnings, edited and deleted by position. */
import { useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { AlertTriangle, Lightbulb, Pencil } from 'lucide-react';
import type { Pearl } from '../../db/types';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { SectionCard } from '../../ui/SectionCard';
import './plan.css';

type PearlKind = Pearl['type'];

/** The list with the pearl at `index` replaced; the same list when the text is blank. */
export function withEditedPearl(list: readonly Pearl[], index: number, type: PearlKind, text: string): readonly Pearl[] {
  const trimmed = text.trim();
  if (!trimmed || index < 0 || index >= list.length) return list;
  return list.map((p, i) => (i === index ? { type, text: trimmed } : p));
}

export function withoutPosition<T>(list: readonly T[], index: number): T[] {
  return list.filter((_, i) => i !== index);
}

export function PearlIcon({ type, size = 16 }: { type: PearlKind | string; size?: number }) {
  return type === 'pitfall' ? (
    <AlertTriangle size={size} className="pearl-icon pitfall" aria-label="Pitfall" />
  ) : (
    <Lightbulb size={size} className="pearl-icon pearl" aria-label="Pearl" />
  );
}

function KindChoice({ value, onChange, label }: { value: PearlKind; onChange: (v: PearlKind) => void; label: string }) {
  return (
    <select className="pearl-kind" aria-label={label} value={value} onChange={(e) => onChange(e.target.value as PearlKind)}>
      <option value="pearl">💡 Pearl</option>
      <option value="pitfall">⚠️ Pitfall</option>
    </select>
  );
}

function PearlEditor({ pearl, onSave, onCancel }: { pearl: Pearl; onSave: (type: PearlKind, text: string) => void; onCancel: () => void }) {
  const [type, setType] = useState<PearlKind>(pearl.type === 'pitfall' ? 'pitfall' : 'pearl');
  const [text, setText] = useState(pearl.text);
  const done = useRef(false);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save) onSave(type, text);
    else onCancel();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finish(false);
    }
  };
  // Moving between the controls of the box is not leaving it.
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) finish(true);
  };
  return (
    <div className={`pearl-box editing ${type}`} onBlur={onBlur} data-testid="pearl">
      <KindChoice value={type} onChange={setType} label="Kind" />
      <textarea rows={2} spellCheck autoFocus value={text} aria-label="Pearl text" onChange={(e) => setText(e.target.value)} onKeyDown={onKey} />
      <span className="pearl-buttons">
        <button type="button" className="step-save" title="Save" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(true)}>
          ✓
        </button>
        <button type="button" title="Cancel" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(false)}>
          ✕
        </button>
      </span>
    </div>
  );
}

export function PearlsTab() {
  const pearls = useStore((s) => s.override?.pearls) ?? [];
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  const [editing, setEditing] = useState<number | null>(null);
  const [addType, setAddType] = useState<PearlKind>('pearl');
  const [addText, setAddText] = useState('');
  const list = Array.isArray(pearls) ? pearls : [];

  const saveList = (next: readonly Pearl[]) => void saveOverrideField('pearls', [...next]);
  const add = () => {
    const text = addText.trim();
    if (!text) return;
    saveList([...list, { type: addType, text }]);
    setAddText('');
  };
  const remove = async (index: number) => {
    const kind = list[index]?.type === 'pitfall' ? 'pitfall' : 'pearl';
    if (await confirmDialog(`Delete this ${kind}?`, { action: 'Delete' })) saveList(withoutPosition(useStore.getState().override?.pearls ?? list, index));
  };

  return (
    <div className="plan-tab">
      <SectionCard title="Pearls & Pitfalls" badge="SURGEON PREFERENCE" badgeType="override">
        <div className="pearl-list">
          {list.map((p, i) =>
            editing === i ? (
              <PearlEditor
                key={i}
                pearl={p}
                onCancel={() => setEditing(null)}
                onSave={(type, text) => {
                  const next = withEditedPearl(list, i, type, text);
                  if (next !== list) saveList(next);
                  setEditing(null);
                }}
              />
            ) : (
              <div key={i} className={`pearl-box ${p.type === 'pitfall' ? 'pitfall' : 'pearl'}`} data-testid="pearl">
                <PearlIcon type={p.type} />
                <span className="pearl-text">{p.text}</span>
                <span className="pearl-buttons">
                  <button type="button" className="icon-button" title="Edit" aria-label="Edit" onClick={() => setEditing(i)}>
                    <Pencil size={14} aria-hidden="true" />
                  </button>
                  <button type="button" className="remove-x" title="Delete" aria-label="Delete" onClick={() => void remove(i)}>
                    ×
                  </button>
                </span>
              </div>
            ),
          )}
        </div>
        <div className="pearl-add">
          <KindChoice value={addType} onChange={setAddType} label="New entry kind" />
          <input
            value={addText}
            placeholder="Add pearl or pitfall..."
            aria-label="Add pearl or pitfall..."
            onChange={(e) => setAddText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                add();
              }
            }}
          />
          <button type="button" className="btn" onClick={add}>
            + Add
          </button>
        </div>
      </SectionCard>
    </div>
  );
}
