/**
 * The side drawer with one surgeon's profile (photo, name, specialties) and
 * his preferences for the open procedure. The root screen keeps it mounted;
 * the store's `showSurgeonPanel` shows it. Every opening starts from what is
 * stored: unsaved form values are dropped on close.
 */
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Camera } from 'lucide-react';
import { getOverride } from '../../db/repositories';
import type { Subspecialty, Surgeon } from '../../db/types';
import { useStore } from '../../store';
import { SurgeonPhoto } from './SurgeonDirectory';
import { SurgeonPhotoEditor } from './SurgeonPhotoEditor';
import { surgeonPhotoFile } from './surgeonPhotoFiles';
import {
  DRAWER_PREFERENCE_FIELDS,
  formValues,
  secondaryOf,
  specialtyList,
  storedValues,
  toggledSecondary,
  changedValuesToStore,
  valueToStore,
  type DrawerKey,
  type DrawerValues,
} from './drawerFields';
import './drawer.css';

export const FIELD_SAVED_MS = 1_500;
export const ALL_SAVED_MS = 2_000;

const describe = (e: unknown) => (e instanceof Error ? e.message : String(e));
const logFailure = (what: string) => (e: unknown) => console.error(`[SurgeonDrawer] ${what} failed:`, describe(e));

export function SurgeonPreferenceDrawer() {
  const show = useStore((s) => s.showSurgeonPanel);
  const surgeon = useStore((s) => s.surgeons.find((x) => x.id === s.editingSurgeonId));
  if (!show || !surgeon) return null;
  // Keyed by the surgeon: each opening (and each other surgeon) starts afresh.
  return <DrawerBody key={surgeon.id} surgeon={surgeon} />;
}

function DrawerBody({ surgeon }: { surgeon: Surgeon }) {
  const subspecialties = useStore((s) => s.subspecialties);
  const procId = useStore((s) => s.selectedProcId);
  const procedure = useStore((s) => s.procedures.find((p) => p.id === s.selectedProcId));
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const close = () => useStore.getState().closeSurgeonPanel();

  const [primary, setPrimary] = useState<string | null>(surgeon.primary_specialty_id || null);
  const [secondary, setSecondary] = useState<string[]>(() => secondaryOf(surgeon.subspecialty_ids ?? [], surgeon.primary_specialty_id || null));
  const stored = useRef<DrawerValues>(storedValues(null));
  const [form, setForm] = useState<DrawerValues>(formValues(storedValues(null)));
  const [saved, setSaved] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [photoOpen, setPhotoOpen] = useState(false);
  const [editingName, setEditingName] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!procId) return;
    let live = true;
    getOverride(procId, surgeon.id)
      .then((row) => {
        if (!live) return;
        stored.current = storedValues(row);
        setForm(formValues(stored.current));
      })
      .catch(logFailure('loading the preferences'));
    return () => {
      live = false;
    };
  }, [procId, surgeon.id]);
  useEffect(() => () => void (savedTimer.current && clearTimeout(savedTimer.current)), []);

  const flashSaved = (ms: number) => {
    setSaved(true);
    if (savedTimer.current) clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), ms);
  };

  const saveField = (key: DrawerKey) => {
    const value = valueToStore(key, form[key], stored.current);
    stored.current = { ...stored.current, [key]: value };
    useStore.getState().saveOverrideForSurgeon(surgeon.id, { [key]: value }).catch(logFailure('saving the preference'));
    flashSaved(FIELD_SAVED_MS);
  };

  const changePrimary = (id: string | null) => {
    const rest = secondaryOf(secondary, id);
    setPrimary(id);
    setSecondary(rest);
    const s = useStore.getState();
    void s
      .setPrimarySurgeonSpecialty(surgeon.id, id)
      .then(() => s.setSurgeonSubspecialties(surgeon.id, specialtyList(id, rest)))
      .catch(logFailure('saving the specialties'));
  };

  const toggleSecondary = (id: string) => {
    const next = toggledSecondary(secondary, id);
    setSecondary(next);
    useStore.getState().setSurgeonSubspecialties(surgeon.id, specialtyList(primary, next)).catch(logFailure('saving the specialties'));
  };

  const saveAll = async () => {
    const s = useStore.getState();
    const values = changedValuesToStore(form, stored.current);
    try {
      if (Object.keys(values).length > 0) await s.saveOverrideForSurgeon(surgeon.id, values);
      stored.current = { ...stored.current, ...(values as DrawerValues) };
      await s.setSurgeonSubspecialties(surgeon.id, specialtyList(primary, secondary));
      await s.setPrimarySurgeonSpecialty(surgeon.id, primary);
      flashSaved(ALL_SAVED_MS);
    } catch (e) {
      logFailure('saving the preferences')(e);
    }
  };

  const remove = async () => {
    if (!confirmDelete) {
      setConfirmDelete(true);
      return;
    }
    setDeleting(true);
    try {
      await useStore.getState().deleteSurgeon(surgeon.id);
    } catch (e) {
      logFailure('removing the surgeon')(e);
    }
    close();
  };

  const savePhoto = async (path: string) => {
    const file = await surgeonPhotoFile(path);
    await useStore.getState().updateSurgeonPhoto(surgeon.id, path, file);
  };

  const primaryName = subspecialties.find((x) => x.id === primary)?.name;
  const anyChosen = primary !== null || secondary.length > 0;

  return (
    <div className="drawer-backdrop" onClick={close}>
      <aside className="surgeon-drawer" role="dialog" aria-modal="true" aria-label="Surgeon preferences" onClick={(e) => e.stopPropagation()}>
        <header className="drawer-header">
          <button type="button" className="drawer-photo-button" title="Change photo" aria-label="Change photo" onClick={() => setPhotoOpen(true)}>
            <SurgeonPhoto surgeon={surgeon} size={36} />
          </button>
          <div className="drawer-header-text">
            <div className="drawer-header-name">{surgeon.name || 'Surgeon'}</div>
            <div className="drawer-header-sub">
              Preference Profile ·{' '}
              <button type="button" className="drawer-link" onClick={() => setEditingName(true)}>
                edit name
              </button>
            </div>
          </div>
          <button type="button" className="drawer-close" aria-label="Close" title="Close" onClick={close}>
            ✕
          </button>
        </header>

        <div className="drawer-scroll">
          <section className="drawer-profile">
            <button type="button" className="drawer-big-photo" title="Click to change photo" aria-label="Click to change photo" onClick={() => setPhotoOpen(true)}>
              <SurgeonPhoto surgeon={surgeon} size={92} />
              <span className="drawer-camera" title="Change photo" aria-hidden="true">
                <Camera size={14} />
              </span>
            </button>
            {editingName ? (
              <NameField surgeon={surgeon} onDone={() => setEditingName(false)} />
            ) : (
              <button type="button" className="drawer-name" title="Click to edit name" onClick={() => setEditingName(true)}>
                {surgeon.name}
              </button>
            )}
            <div className="drawer-specialty">{primaryName || 'Orthopedic Surgeon'}</div>
            {procedure ? (
              <div className="drawer-procedure">
                <span className="drawer-label">Procedure</span> {procedure.name}
              </div>
            ) : null}
            {surgeon.id !== activeSurgeonId ? (
              <button
                type="button"
                className="drawer-link"
                onClick={() => {
                  useStore.getState().setSurgeon(surgeon.id).catch(logFailure('switching the surgeon'));
                  close();
                }}
              >
                Switch to this surgeon ↗
              </button>
            ) : null}
          </section>

          <SpecialtyChoice subspecialties={subspecialties} primary={primary} secondary={secondary} onPrimary={changePrimary} onToggle={toggleSecondary} anyChosen={anyChosen} />

          <section className="drawer-section">
            <h3 className="drawer-section-title">Preferences for this procedure</h3>
            {procId ? (
              DRAWER_PREFERENCE_FIELDS.map((f) => (
                <label key={f.key} className="drawer-field">
                  <span>{f.label}</span>
                  {f.multiline ? (
                    <textarea
                      rows={3}
                      spellCheck
                      placeholder={f.placeholder}
                      value={form[f.key]}
                      onChange={(e) => setForm((v) => ({ ...v, [f.key]: e.target.value }))}
                      onBlur={() => saveField(f.key)}
                    />
                  ) : (
                    <input
                      type="text"
                      placeholder={f.placeholder}
                      value={form[f.key]}
                      onChange={(e) => setForm((v) => ({ ...v, [f.key]: e.target.value }))}
                      onBlur={() => saveField(f.key)}
                    />
                  )}
                </label>
              ))
            ) : (
              <p className="drawer-hint">Open a procedure to set this surgeon&apos;s preferences for it.</p>
            )}
          </section>
        </div>

        <footer className="drawer-footer">
          <button type="button" className="drawer-button danger" disabled={deleting} onClick={() => void remove()}>
            {deleting ? 'Deleting…' : confirmDelete ? 'Confirm Delete' : 'Remove Surgeon'}
          </button>
          <span className="drawer-footer-gap" />
          <button type="button" className="drawer-button" onClick={close}>
            Cancel
          </button>
          <button type="button" className="drawer-button primary" onClick={() => void saveAll()}>
            {saved ? '✓ Saved' : 'Save Preferences'}
          </button>
        </footer>
      </aside>
      {photoOpen ? (
        <div onClick={(e) => e.stopPropagation()}>
          <SurgeonPhotoEditor surgeon={surgeon} onClose={() => setPhotoOpen(false)} onSave={savePhoto} />
        </div>
      ) : null}
    </div>
  );
}

function NameField({ surgeon, onDone }: { surgeon: Surgeon; onDone: () => void }) {
  const [text, setText] = useState(surgeon.name);
  const done = useRef(false);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.select(), []);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    const name = text.trim();
    if (name && name !== surgeon.name) useStore.getState().updateSurgeon(surgeon.id, { name }).catch(logFailure('renaming the surgeon'));
    onDone();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      done.current = true;
      onDone();
    }
  };
  return (
    <input
      ref={ref}
      type="text"
      className="drawer-name-input"
      aria-label="Surgeon name"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKey}
      onBlur={commit}
    />
  );
}

function SpecialtyChoice({
  subspecialties,
  primary,
  secondary,
  onPrimary,
  onToggle,
  anyChosen,
}: {
  subspecialties: Subspecialty[];
  primary: string | null;
  secondary: string[];
  onPrimary: (id: string | null) => void;
  onToggle: (id: string) => void;
  anyChosen: boolean;
}) {
  return (
    <>
      <section className="drawer-section">
        <h3 className="drawer-section-title">Primary Specialty</h3>
        <select aria-label="Primary Specialty" value={primary ?? ''} onChange={(e) => onPrimary(e.target.value || null)}>
          <option value="">— None selected —</option>
          {subspecialties.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </section>
      <section className="drawer-section">
        <h3 className="drawer-section-title">Secondary Specialties</h3>
        <div className="drawer-checks">
          {subspecialties
            .filter((s) => s.id !== primary)
            .map((s) => (
              <label key={s.id}>
                <input type="checkbox" checked={secondary.includes(s.id)} onChange={() => onToggle(s.id)} /> {s.name}
              </label>
            ))}
        </div>
        <p className="drawer-hint">
          {anyChosen ? 'Surgeon appears only for selected specialties.' : 'No specialties selected — surgeon appears for all procedures.'}
        </p>
      </section>
    </>
  );
}
