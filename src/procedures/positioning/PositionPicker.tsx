/**
 * The patient set-up choices of the operating surgeon: position, table and
 * the three preset drop-downs (each saved at once), tourniquet and sterility,
 * a preview of the chosen position and a row of thumbnails.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { Pencil } from 'lucide-react';
import type { MediaItem } from '../../db/types';
import { hasNativeBridge } from '../../platform/bridge';
import { useMediaSource } from '../../media/MediaImage';
import { useStore } from '../../store';
import {
  addCustomPosition,
  chooseBrowserPicture,
  chooseShellPicture,
  listCustomPositions,
  removeCustomPosition,
  type ChosenPicture,
} from './customPositions';
import {
  loadPositioningOptions,
  mediaDisplayName,
  POSITIONING_OPTIONS_EVENT,
  type PositioningCategory,
  type PositioningOptions,
} from './options';
import { CUSTOM_POSITION_PREFIX, POSITION_PICTURES, STANDARD_POSITIONS } from './positions';
import { PositioningOptionsDialog } from './PositioningOptionsDialog';

interface PresetSelect {
  label: string;
  field: 'table_type' | 'bump_type' | 'positioning_extras' | 'fluoroscopy';
  category: PositioningCategory;
  empty: string;
  tooltip: string;
}

const PRESET_SELECTS: readonly PresetSelect[] = [
  { label: 'TABLE TYPE', field: 'table_type', category: 'table_type', empty: '— Select table —', tooltip: 'Edit table type options' },
  { label: 'BUMPS', field: 'bump_type', category: 'bumps', empty: '— No bump —', tooltip: 'Edit bump options' },
  { label: 'POSITIONING EXTRAS', field: 'positioning_extras', category: 'extras', empty: '— None —', tooltip: 'Edit positioning extras options' },
  { label: 'FLUOROSCOPY', field: 'fluoroscopy', category: 'fluoroscopy', empty: '— None —', tooltip: 'Edit fluoroscopy options' },
];

/** The preset lists, re-read whenever the dialog (here or in another window) changes them. */
export function usePositioningOptions(): PositioningOptions {
  const [options, setOptions] = useState(() => loadPositioningOptions());
  useEffect(() => {
    const reread = () => setOptions(loadPositioningOptions());
    window.addEventListener(POSITIONING_OPTIONS_EVENT, reread);
    window.addEventListener('storage', reread);
    return () => {
      window.removeEventListener(POSITIONING_OPTIONS_EVENT, reread);
      window.removeEventListener('storage', reread);
    };
  }, []);
  return options;
}

/** The custom pictures of the open procedure and operating surgeon, and a way to read them again. */
function useCustomPositions(procId: string | null, surgeonId: string | null): [MediaItem[], () => void] {
  const key = `${procId ?? ''}|${surgeonId ?? ''}`;
  const [read, setRead] = useState<{ key: string; rows: MediaItem[] }>({ key: '', rows: [] });
  const [round, setRound] = useState(0);
  // The store's media is read again after every add, upload and removal, wherever it came from.
  const media = useStore((s) => s.media);
  useEffect(() => {
    if (!procId) return;
    let current = true;
    listCustomPositions(procId, surgeonId)
      .catch(() => [])
      .then((rows) => current && setRead({ key: `${procId}|${surgeonId ?? ''}`, rows }));
    return () => {
      current = false;
    };
  }, [procId, surgeonId, round, media]);
  const reload = useCallback(() => setRound((r) => r + 1), []);
  return [procId && read.key === key ? read.rows : [], reload];
}

/** A picture dimmed to 15 % when it cannot be shown. */
function PositionImage({ src, alt, className }: { src: string | null; alt: string; className: string }) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const failed = !!src && failedSrc === src;
  if (!src) return <span className={`${className} position-image-missing`} aria-label={alt} />;
  return <img src={src} alt={alt} className={className} style={failed ? { opacity: 0.15 } : undefined} onError={() => setFailedSrc(src)} />;
}

function CustomImage({ row, className }: { row: MediaItem; className: string }) {
  const source = useMediaSource(row.file_path, row.storage_path);
  const shown = source ?? (hasNativeBridge() && row.file_path ? row.file_path : null);
  return <PositionImage src={shown} alt={mediaDisplayName(row.file_name)} className={className} />;
}

const thumbCaption = (name: string) => {
  const parts = name.split(' — ');
  return parts.flatMap((p, i) => (i === 0 ? [p] : [<br key={i} />, p]));
};

export function PositionPicker() {
  const override = useStore((s) => s.override);
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId ?? null);
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  const options = usePositioningOptions();
  const [customs, reloadCustoms] = useCustomPositions(procId, surgeonId);
  const [editing, setEditing] = useState<PositioningCategory | null>(null);
  const [uploading, setUploading] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);

  const selected = override?.selected_position ?? '';
  const tourniquet = !!override?.tourniquet;
  const sterile = override?.tourniquet_sterile === 'sterile';
  const customSelected = selected.startsWith(CUSTOM_POSITION_PREFIX)
    ? (customs.find((r) => `${CUSTOM_POSITION_PREFIX}${r.id}` === selected) ?? null)
    : null;
  const save = (field: string, value: unknown) => void saveOverrideField(field, value);

  const upload = async (choose: () => Promise<ChosenPicture | null>) => {
    setUploading(true);
    try {
      const picture = await choose();
      if (picture) await addCustomPosition(picture, reloadCustoms);
    } catch (e) {
      console.warn('[Selvane] position upload failed:', e instanceof Error ? e.message : String(e));
    } finally {
      setUploading(false);
    }
  };
  const startUpload = () => {
    if (!procId || uploading) return;
    if (hasNativeBridge()) void upload(chooseShellPicture);
    else fileInput.current?.click();
  };

  return (
    <div className="position-picker">
      <div className="position-selects">
        <label className="position-select">
          <span className="position-select-label">PATIENT POSITION</span>
          <span className="position-select-row">
            <select value={selected} onChange={(e) => save('selected_position', e.target.value)} aria-label="Patient position">
              <option value="">— Select position —</option>
              <optgroup label="Standard Positions">
                {STANDARD_POSITIONS.map((p) => (
                  <option key={p} value={p}>
                    {p}
                  </option>
                ))}
              </optgroup>
              {customs.length > 0 ? (
                <optgroup label="Custom Uploads">
                  {customs.map((r) => (
                    <option key={r.id} value={`${CUSTOM_POSITION_PREFIX}${r.id}`}>
                      {mediaDisplayName(r.file_name)}
                    </option>
                  ))}
                </optgroup>
              ) : null}
            </select>
            <button type="button" className="btn btn-small" onClick={startUpload} disabled={!procId || uploading}>
              {uploading ? '…' : '+ Upload'}
            </button>
            <input
              ref={fileInput}
              type="file"
              accept="image/*"
              hidden
              data-testid="position-upload-input"
              onChange={(e) => {
                const file = e.target.files?.[0];
                e.target.value = '';
                if (file) void upload(() => chooseBrowserPicture(file));
              }}
            />
          </span>
        </label>
        {PRESET_SELECTS.map((p) => (
          <label key={p.field} className="position-select">
            <span className="position-select-label">{p.label}</span>
            <span className="position-select-row">
              <select value={override?.[p.field] ?? ''} onChange={(e) => save(p.field, e.target.value)} aria-label={p.label.toLowerCase()}>
                <option value="">{p.empty}</option>
                {options[p.category].map((o) => (
                  <option key={o} value={o}>
                    {o}
                  </option>
                ))}
              </select>
              <button type="button" className="icon-button" title={p.tooltip} aria-label={p.tooltip} onClick={() => setEditing(p.category)}>
                <Pencil size={14} aria-hidden="true" />
              </button>
            </span>
          </label>
        ))}
      </div>

      <div className="position-toggles">
        <div className="position-toggle-group">
          <span className="position-select-label">TOURNIQUET</span>
          <span className="joined-buttons">
            <button type="button" className={tourniquet ? 'active' : ''} aria-pressed={tourniquet} onClick={() => save('tourniquet', true)}>
              Tourniquet
            </button>
            <button type="button" className={!tourniquet ? 'active' : ''} aria-pressed={!tourniquet} onClick={() => save('tourniquet', false)}>
              No Tourniquet
            </button>
          </span>
        </div>
        {tourniquet ? (
          <div className="position-toggle-group">
            <span className="position-select-label">STERILITY</span>
            <span className="joined-buttons">
              <button type="button" className={sterile ? 'active' : ''} aria-pressed={sterile} onClick={() => save('tourniquet_sterile', 'sterile')}>
                Sterile
              </button>
              <button type="button" className={!sterile ? 'active' : ''} aria-pressed={!sterile} onClick={() => save('tourniquet_sterile', 'non-sterile')}>
                Non-sterile
              </button>
            </span>
          </div>
        ) : null}
      </div>

      {POSITION_PICTURES[selected] ? (
        <div className="position-preview" data-testid="position-preview">
          <div className="position-preview-head">
            <strong>{selected}</strong>
            <span className="position-preview-kind">Standard Position</span>
          </div>
          <div className="position-preview-frame">
            <PositionImage src={POSITION_PICTURES[selected]} alt={selected} className="position-preview-img" />
          </div>
        </div>
      ) : customSelected ? (
        <div className="position-preview" data-testid="position-preview">
          <div className="position-preview-head">
            <strong>{mediaDisplayName(customSelected.file_name)}</strong>
            <button type="button" className="btn btn-small btn-danger-text" onClick={() => void removeCustomPosition(customSelected).then((gone) => gone && reloadCustoms())}>
              ✕ Remove
            </button>
          </div>
          <div className="position-preview-frame">
            <CustomImage row={customSelected} className="position-preview-img" />
          </div>
        </div>
      ) : null}

      <div className="position-thumbs">
        {STANDARD_POSITIONS.map((p) => (
          <button key={p} type="button" title={p} className={`position-thumb${selected === p ? ' selected' : ''}`} onClick={() => save('selected_position', p)}>
            <PositionImage src={POSITION_PICTURES[p]} alt="" className="position-thumb-img" />
            <span className="position-thumb-caption">{thumbCaption(p)}</span>
          </button>
        ))}
        {customs.map((r) => {
          const value = `${CUSTOM_POSITION_PREFIX}${r.id}`;
          const name = mediaDisplayName(r.file_name);
          return (
            <button key={r.id} type="button" title={name} className={`position-thumb${selected === value ? ' selected' : ''}`} onClick={() => save('selected_position', value)}>
              <CustomImage row={r} className="position-thumb-img" />
              <span className="position-thumb-caption">{name}</span>
            </button>
          );
        })}
      </div>

      {editing ? <PositioningOptionsDialog sectionKey={editing} onClose={() => setEditing(null)} /> : null}
    </div>
  );
}
