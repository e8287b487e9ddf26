/** The forms under the procedure tree: "+ New Specialty" and "+ New Procedure". */
import { useEffect, useRef, useState, type ComponentType, type KeyboardEvent, type ReactNode } from 'react';
import type { Subspecialty } from '../../db';
import { useStore } from '../../store';
import { MatchedCptCodes, useMatchedCptCodes } from '../../ui/MatchedCptCodes';
import { useSidebarOverlays } from './sidebarOverlays';

/** The specialty a new procedure starts in when it exists. */
export const DEFAULT_PROCEDURE_SPECIALTY = 'arthroplasty';

const NO_SPECIALTY_TITLE = 'Add a specialty first';
const NO_SPECIALTY_MESSAGE =
  'Every procedure needs to belong to a specialty. Create one with “+ New Specialty” above, then add your procedure.';

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function useFocusOnMount<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => ref.current?.focus(), []);
  return ref;
}

export const onKeys = (enter: () => void, escape: () => void) => (e: KeyboardEvent) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    enter();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    escape();
  }
};

export function FormButtons({ onAdd, onCancel, busy }: { onAdd: () => void; onCancel: () => void; busy: boolean }) {
  return (
    <div className="catalogue-form-buttons">
      <button type="button" className="btn btn-sm btn-primary" onClick={onAdd} disabled={busy}>
        Add
      </button>
      <button type="button" className="btn btn-sm" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

/**
 * The add step of an add form: runs `write` once at a time; a failure is
 * reported ("Failed to add <what>: …") and leaves the form open to try again.
 */
export function useAddItem(what: string) {
  const [busy, setBusy] = useState(false);
  const run = async (write: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await write();
    } catch (e) {
      console.error(`Add ${what} failed:`, e);
      window.alert(`Failed to add ${what}: ${messageOf(e)}`);
      setBusy(false);
    }
  };
  return { busy, run };
}

interface AddItemFormProps {
  nameLabel: string;
  placeholder: string;
  name: string;
  onName: (value: string) => void;
  specialtyLabel: string;
  specialty: string;
  onSpecialty: (id: string) => void;
  subspecialties: readonly Subspecialty[];
  /** The text of a first, empty choice of the specialty selector; none when absent. */
  noSpecialty?: string;
  busy: boolean;
  onAdd: () => void;
  onCancel: () => void;
  /** What the item needs besides its name and specialty, under the selector. */
  children?: ReactNode;
}

/** The shape of "+ New Procedure" and "+ Add Surgeon": a name, a specialty, what else the item needs, then Add and Cancel. */
export function AddItemForm(p: AddItemFormProps) {
  const ref = useFocusOnMount<HTMLInputElement>();
  return (
    <div className="catalogue-form">
      <input
        ref={ref}
        type="text"
        aria-label={p.nameLabel}
        placeholder={p.placeholder}
        value={p.name}
        onChange={(e) => p.onName(e.target.value)}
        onKeyDown={onKeys(p.onAdd, p.onCancel)}
      />
      <select aria-label={p.specialtyLabel} value={p.specialty} onChange={(e) => p.onSpecialty(e.target.value)}>
        {p.noSpecialty !== undefined && <option value="">{p.noSpecialty}</option>}
        {p.subspecialties.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      {p.children}
      <FormButtons onAdd={p.onAdd} onCancel={p.onCancel} busy={p.busy} />
    </div>
  );
}

export function SpecialtyForm({ onDone }: { onDone: () => void }) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const ref = useFocusOnMount<HTMLInputElement>();
  const add = async () => {
    const name = text.trim();
    if (!name || busy) return;
    setBusy(true);
    try {
      await useStore.getState().addSubspecialty(name);
      onDone();
    } catch (e) {
      // A refused name keeps the form open with the reason under the field.
      setError(messageOf(e));
      setBusy(false);
    }
  };
  return (
    <div className="catalogue-form">
      <input
        ref={ref}
        type="text"
        aria-label="Specialty name"
        placeholder="Specialty name..."
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
        onKeyDown={onKeys(() => void add(), onDone)}
      />
      {error && (
        <p className="catalogue-form-error" role="alert">
          {error}
        </p>
      )}
      <FormButtons onAdd={() => void add()} onCancel={onDone} busy={busy} />
    </div>
  );
}

function ProcedureForm({ onDone }: { onDone: () => void }) {
  const subspecialties = useStore((s) => s.subspecialties);
  const overlays = useSidebarOverlays();
  const [name, setName] = useState('');
  const [chosen, setChosen] = useState(DEFAULT_PROCEDURE_SPECIALTY);
  const codes = useMatchedCptCodes();
  const { busy, run } = useAddItem('procedure');
  // What the selector shows is what Add sends: the choice when it exists, else the first specialty.
  const shown = subspecialties.some((s) => s.id === chosen) ? chosen : (subspecialties[0]?.id ?? '');

  const changeName = (value: string) => {
    setName(value);
    codes.matchName(value);
  };

  const add = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    if (subspecialties.length === 0 || !shown) {
      overlays.showInfo(NO_SPECIALTY_TITLE, NO_SPECIALTY_MESSAGE);
      return;
    }
    await run(async () => {
      await useStore.getState().addProcedure({
        name: trimmed,
        subspecialtyId: shown,
        cptCodes: codes.chosen(),
      });
      onDone();
    });
  };

  return (
    <AddItemForm
      nameLabel="Procedure name"
      placeholder="Procedure name..."
      name={name}
      onName={changeName}
      specialtyLabel="Specialty"
      specialty={shown}
      onSpecialty={setChosen}
      subspecialties={subspecialties}
      busy={busy}
      onAdd={() => void add()}
      onCancel={onDone}
    >
      <MatchedCptCodes state={codes} className="cpt-match-box catalogue-cpt-box" />
    </AddItemForm>
  );
}

/**
 * "+ New Specialty" and, while that form is closed, the panel's own second
 * form (by default "+ New Procedure").
 */
export function CatalogueFooter({
  addLabel = '+ New Procedure',
  Form = ProcedureForm,
}: {
  addLabel?: string;
  Form?: ComponentType<{ onDone: () => void }>;
}) {
  const [form, setForm] = useState<'none' | 'specialty' | 'second'>('none');
  const close = () => setForm('none');
  return (
    <div className="catalogue-footer">
      {form === 'specialty' ? (
        <SpecialtyForm onDone={close} />
      ) : (
        <button type="button" className="catalogue-add specialty" onClick={() => setForm('specialty')}>
          + New Specialty
        </button>
      )}
      {form !== 'specialty' &&
        (form === 'second' ? (
          <Form onDone={close} />
        ) : (
          <button type="button" className="catalogue-add procedure" onClick={() => setForm('second')}>
            {addLabel}
          </button>
        ))}
    </div>
  );
}
