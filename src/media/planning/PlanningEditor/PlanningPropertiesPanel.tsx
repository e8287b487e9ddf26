import type { PlanningObject } from '../objects/types';
import type { PlanningSizes, Range } from './sizes';
import { IMPLANT_STAMPS, LENGTH_KINDS } from './tools';

export interface PlanningPropertiesPanelProps {
  selected: PlanningObject | null;
  sizes: PlanningSizes;
  /** The "Font size" range, already widened to hold the label's size. */
  fontRange: Range;
  canUndo: boolean;
  canRedo: boolean;
  hasObjects: boolean;
  onUndo(): void;
  onRedo(): void;
  onClearAll(): void;
  onChange(update: (o: PlanningObject) => PlanningObject): void;
  onDuplicate(): void;
  onDelete(): void;
}

export function planningObjectTitle(o: PlanningObject): string {
  switch (o.type) {
    case 'implant':
      return IMPLANT_STAMPS.find((s) => s.kind === o.kind)?.label ?? 'Implant';
    case 'text':
      return 'Text label';
    case 'line':
      return o.arrow ? 'Arrow' : 'Line';
    case 'outline':
      return 'Fragment outline';
    default:
      return 'Freehand';
  }
}

function Slider({ label, range, value, step, onValue }: { label: string; range: Range; value: number; step?: number; onValue(v: number): void }) {
  return (
    <label className="planning-field">
      <span>{label}</span>
      <input type="range" min={range[0]} max={range[1]} step={step ?? 'any'} value={value} onChange={(e) => onValue(Number(e.target.value))} />
    </label>
  );
}

export function PlanningPropertiesPanel(p: PlanningPropertiesPanelProps) {
  const o = p.selected;
  const set = (fields: Partial<PlanningObject>) => p.onChange((cur) => ({ ...cur, ...fields }) as PlanningObject);
  return (
    <aside className="planning-properties" aria-label="Properties">
      <div className="planning-history-buttons">
        <button type="button" className="btn btn-sm" disabled={!p.canUndo} onClick={p.onUndo}>↶ Undo</button>
        <button type="button" className="btn btn-sm" disabled={!p.canRedo} onClick={p.onRedo}>↷ Redo</button>
      </div>
      {o ? (
        <>
          <h3>{planningObjectTitle(o)}</h3>
          {o.type === 'text' && (
            <label className="planning-field">
              <span>Text</span>
              <textarea rows={2} value={o.text} onChange={(e) => set({ text: e.target.value })} />
            </label>
          )}
          {(o.type === 'text' || o.type === 'implant') && (
            <Slider label={`Rotation · ${Math.round(o.rot)}°`} range={p.sizes.rotationRange} step={1} value={o.rot} onValue={(rot) => set({ rot })} />
          )}
          {o.type === 'implant' && (
            <>
              <Slider label={LENGTH_KINDS.has(o.kind) ? 'Length' : 'Size'} range={p.sizes.stampSizeRange} value={o.len} onValue={(len) => set({ len })} />
              <Slider label="Line weight" range={p.sizes.stampWeightRange} value={o.w} onValue={(w) => set({ w })} />
            </>
          )}
          {o.type === 'text' && <Slider label="Font size" range={p.fontRange} value={o.size} onValue={(size) => set({ size })} />}
          {(o.type === 'line' || o.type === 'pen' || o.type === 'outline') && (
            <Slider label="Line weight" range={p.sizes.lineWeightRange} value={o.w} onValue={(w) => set({ w })} />
          )}
          {o.type === 'line' && (
            <label className="planning-check">
              <input type="checkbox" checked={o.arrow} onChange={(e) => set({ arrow: e.target.checked })} />
              <span>Arrowhead</span>
            </label>
          )}
          <div className="planning-object-buttons">
            <button type="button" className="btn btn-sm" onClick={p.onDuplicate}>Duplicate</button>
            <button type="button" className="btn btn-sm btn-danger" onClick={p.onDelete}>Delete</button>
          </div>
        </>
      ) : (
        <>
          <h3>History</h3>
          <p className="planning-help">
            Pick a tool and draw on the X-ray, or place an implant/clamp. Click an object with the <b>Select</b> tool to move or edit it.
          </p>
        </>
      )}
      <button type="button" className="btn btn-sm planning-clear" disabled={!p.hasObjects} onClick={p.onClearAll}>Clear all</button>
    </aside>
  );
}
