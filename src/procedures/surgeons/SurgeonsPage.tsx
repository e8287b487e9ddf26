/** The surgeons view: the directory, or the chosen surgeon's preference sheet. */
import { useEffect, useRef, useState } from 'react';
import { getOverride } from '../../db/repositories';
import type { Subspecialty, Surgeon } from '../../db/types';
import { useStore } from '../../store';
import { RichTextArea } from '../../ui/richtext/RichTextArea';
import { SurgeonDirectory, SurgeonPhoto } from './SurgeonDirectory';

export const SHEET_PREFERENCE_FIELDS = [
  { key: 'setup', label: 'Positioning Preference', rich: true },
  { key: 'draping', label: 'Draping Preference', rich: true },
  { key: 'suture_preference', label: 'Suture Preference', rich: true },
  { key: 'general_notes', label: 'General Preferences / Notes', rich: true },
  { key: 'music', label: 'Music Preference', rich: false },
  { key: 'glove_size', label: 'Glove Size', rich: false },
  { key: 'gown_size', label: 'Gown Size', rich: false },
] as const;

type SheetKey = (typeof SHEET_PREFERENCE_FIELDS)[number]['key'];
type SheetValues = Record<SheetKey, string>;
const EMPTY_VALUES = Object.fromEntries(SHEET_PREFERENCE_FIELDS.map((f) => [f.key, ''])) as SheetValues;
const SAVED_MARK_MS = 1_800;

export function SurgeonsPage() {
  const viewedSurgeonId = useStore((s) => s.viewedSurgeonId);
  const surgeons = useStore((s) => s.surgeons);
  const subspecialties = useStore((s) => s.subspecialties);
  const setViewedSurgeon = useStore((s) => s.setViewedSurgeon);
  const openSurgeonPanel = useStore((s) => s.openSurgeonPanel);
  const surgeon = viewedSurgeonId ? surgeons.find((s) => s.id === viewedSurgeonId) : undefined;

  if (!surgeon) {
    return (
      <SurgeonDirectory
        surgeons={surgeons}
        subspecialties={subspecialties}
        setSurgeon={setViewedSurgeon}
        openSurgeonPanel={openSurgeonPanel}
      />
    );
  }
  return <PreferenceSheet surgeon={surgeon} subspecialties={subspecialties} />;
}

function PreferenceSheet({ surgeon, subspecialties }: { surgeon: Surgeon; subspecialties: Subspecialty[] }) {
  const procId = useStore((s) => s.surgeonViewProcId);
  const procedure = useStore((s) => s.procedures.find((p) => p.id === procId));
  const setViewedSurgeon = useStore((s) => s.setViewedSurgeon);
  const setPrimary = useStore((s) => s.setPrimarySurgeonSpecialty);
  const setSubspecialties = useStore((s) => s.setSurgeonSubspecialties);
  const saveField = useStore((s) => s.saveOverrideFieldFor);
  const [values, setValues] = useState<SheetValues>(EMPTY_VALUES);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pairKey = procId ? `${surgeon.id}\u0000${procId}` : null;

  useEffect(() => {
    if (!procId) return;
    let live = true;
    void getOverride(procId, surgeon.id).then((row) => {
      if (!live) return;
      const record = (row ?? {}) as Record<string, unknown>;
      setValues(
        Object.fromEntries(SHEET_PREFERENCE_FIELDS.map((f) => [f.key, typeof record[f.key] === 'string' ? record[f.key] : ''])) as SheetValues,
      );
      setLoadedFor(`${surgeon.id}\u0000${procId}`);
    });
    return () => {
      live = false;
    };
  }, [surgeon.id, procId]);

  useEffect(() => () => {
    if (savedTimer.current) clearTimeout(savedTimer.current);
  }, []);

  const save = async (key: SheetKey, value: string) => {
    if (!procId) return;
    try {
      await saveField(procId, surgeon.id, key, value);
    } catch (e) {
      console.error('[SurgeonSheet] saving the preference failed:', e instanceof Error ? e.message : String(e));
      return;
    }
    setSaved(true);
    if (savedTimer.current) clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), SAVED_MARK_MS);
  };

  const ticked = surgeon.subspecialty_ids ?? [];
  const ready = pairKey !== null && loadedFor === pairKey;

  return (
    <div className="surgeon-sheet">
      <button type="button" className="surgeon-sheet-back" onClick={() => setViewedSurgeon(null)}>
        ← All Surgeons
      </button>
      <div className="surgeon-sheet-header">
        <SurgeonPhoto surgeon={surgeon} size={80} />
        <div>
          <h2 className="surgeon-sheet-name">{surgeon.name}</h2>
          <div className="surgeon-sheet-proc">{procedure?.name ?? 'No procedure selected'}</div>
        </div>
        {saved && <span className="surgeon-sheet-saved">✓ Saved</span>}
      </div>

      <section className="surgeon-sheet-card">
        <h3>Specialties</h3>
        <label className="surgeon-sheet-field">
          Primary Specialty
          <select
            value={surgeon.primary_specialty_id ?? ''}
            onChange={(e) => void setPrimary(surgeon.id, e.target.value || null)}
          >
            <option value="">— None —</option>
            {subspecialties.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
        <div className="surgeon-sheet-field">
          Subspecialties
          {subspecialties.length === 0 ? (
            <span className="surgeon-sheet-hint">No subspecialties defined</span>
          ) : (
            <div className="surgeon-sheet-checks">
              {subspecialties.map((s) => (
                <label key={s.id}>
                  <input
                    type="checkbox"
                    checked={ticked.includes(s.id)}
                    onChange={() =>
                      void setSubspecialties(surgeon.id, ticked.includes(s.id) ? ticked.filter((id) => id !== s.id) : [...ticked, s.id])
                    }
                  />{' '}
                  {s.name}
                </label>
              ))}
            </div>
          )}
        </div>
      </section>

      {!procId ? (
        <p className="surgeon-sheet-hint">Select a procedure from the dropdown above to view preferences</p>
      ) : (
        <section className="surgeon-sheet-card" aria-busy={!ready}>
          {SHEET_PREFERENCE_FIELDS.map((f) => {
            const placeholder = `Enter ${f.label.toLowerCase()}...`;
            return (
              <div key={f.key} className="surgeon-sheet-field">
                <span>{f.label}</span>
                {f.rich ? (
                  <RichTextArea
                    value={values[f.key]}
                    rows={3}
                    placeholder={placeholder}
                    onChange={(html) => setValues((v) => ({ ...v, [f.key]: html }))}
                    onBlur={(html) => void save(f.key, html)}
                  />
                ) : (
                  <input
                    type="text"
                    aria-label={f.label}
                    placeholder={placeholder}
                    value={values[f.key]}
                    onChange={(e) => setValues((v) => ({ ...v, [f.key]: e.target.value }))}
                    onBlur={(e) => void save(f.key, e.target.value)}
                  />
                )}
              </div>
            );
          })}
        </section>
      )}
    </div>
  );
}
