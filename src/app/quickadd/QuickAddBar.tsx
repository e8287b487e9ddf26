/**
 * The quick-add bar above the main screen: three pills that each open a
 * small popover to add a specialty, a surgeon or a procedure (with CPT codes
 * proposed from its name). A mouse press outside the bar or Escape closes the
 * popover and forgets what was typed.
 */
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { useStore } from '../../store';
import { MatchedCptCodes, useMatchedCptCodes } from '../../ui/MatchedCptCodes';

type Pill = 'specialty' | 'surgeon' | 'procedure';

const PILLS: readonly { id: Pill; label: string; hint: string }[] = [
  { id: 'specialty', label: '+ Specialty', hint: 'Add a specialty' },
  { id: 'surgeon', label: '+ Surgeon', hint: 'Add a surgeon' },
  { id: 'procedure', label: '+ Procedure', hint: 'Add a procedure' },
];

export const NO_SPECIALTY_ERROR = 'Add a specialty first — every procedure has to live under one.';

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

const enterAdds = (add: () => void) => (e: ReactKeyboardEvent) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    add();
  }
};

function Popover({ label, error, onAdd, onCancel, busy, children }: {
  label: string;
  error: string | null;
  onAdd: () => void;
  onCancel: () => void;
  busy: boolean;
  children: ReactNode;
}) {
  return (
    <div className="quickadd-popover" role="dialog" aria-label={label}>
      {children}
      {error && (
        <p className="quickadd-error" role="alert">
          {error}
        </p>
      )}
      <div className="quickadd-buttons">
        <button type="button" className="btn btn-sm" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-sm btn-primary" onClick={onAdd} disabled={busy}>
          Add
        </button>
      </div>
    </div>
  );
}

export function QuickAddBar() {
  const subspecialties = useStore((s) => s.subspecialties);
  const [open, setOpen] = useState<Pill | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [specialtyName, setSpecialtyName] = useState('');
  const [surgeonName, setSurgeonName] = useState('');
  const [surgeonSpecialty, setSurgeonSpecialty] = useState('');
  const [procedureName, setProcedureName] = useState('');
  const [procedureSpecialty, setProcedureSpecialty] = useState('');
  const codes = useMatchedCptCodes();
  const bar = useRef<HTMLDivElement>(null);

  // The choice holds while its specialty exists; otherwise the first one serves.
  const procedureSubspecialty = subspecialties.some((s) => s.id === procedureSpecialty) ? procedureSpecialty : (subspecialties[0]?.id ?? '');

  const resetRef = useRef<() => void>(() => undefined);
  const reset = () => {
    setOpen(null);
    setError(null);
    setBusy(false);
    setSpecialtyName('');
    setSurgeonName('');
    setSurgeonSpecialty('');
    setProcedureName('');
    setProcedureSpecialty('');
    codes.reset();
  };
  useEffect(() => {
    resetRef.current = reset;
  });

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (bar.current && !bar.current.contains(e.target as Node)) resetRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') resetRef.current();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const toggle = (pill: Pill) => {
    setError(null);
    setOpen((current) => (current === pill ? null : pill));
  };

  /** Runs one add; a failure is logged under its kind and shown in the popover. */
  const attempt = async (kind: Pill, run: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    try {
      await run();
      reset();
    } catch (err) {
      console.error(`Quick add ${kind} failed:`, err);
      setError(messageOf(err));
      setBusy(false);
    }
  };

  const addSpecialty = () => {
    const name = specialtyName.trim();
    if (!name) return;
    const lower = name.toLowerCase();
    if (subspecialties.some((s) => s.name.trim().toLowerCase() === lower)) {
      setError(`"${name}" already exists.`);
      return;
    }
    void attempt('specialty', () => useStore.getState().addSubspecialty(name));
  };

  const addSurgeon = () => {
    const name = surgeonName.trim();
    if (!name) return;
    void attempt('surgeon', () => useStore.getState().addSurgeon({ name, subspecialtyId: surgeonSpecialty || null }));
  };

  const addProcedure = () => {
    const name = procedureName.trim();
    if (!name) return;
    if (!procedureSubspecialty) {
      setError(NO_SPECIALTY_ERROR);
      return;
    }
    void attempt('procedure', () =>
      useStore.getState().addProcedure({ name, subspecialtyId: procedureSubspecialty, cptCodes: codes.chosen() }),
    );
  };

  const specialtyOptions = subspecialties.map((s) => (
    <option key={s.id} value={s.id}>
      {s.name}
    </option>
  ));

  return (
    <div className="quickadd-bar" ref={bar} role="toolbar" aria-label="Quick add">
      {PILLS.map((p) => (
        <div key={p.id} className="quickadd-slot">
          <button
            type="button"
            className={`quickadd-pill${open === p.id ? ' open' : ''}`}
            title={p.hint}
            aria-expanded={open === p.id}
            onClick={() => toggle(p.id)}
          >
            {p.label}
          </button>
          {open === 'specialty' && p.id === 'specialty' && (
            <Popover label="Add a specialty" error={error} busy={busy} onAdd={addSpecialty} onCancel={reset}>
              <input
                autoFocus
                type="text"
                aria-label="Specialty name"
                placeholder="Specialty name..."
                value={specialtyName}
                onChange={(e) => {
                  setSpecialtyName(e.target.value);
                  setError(null);
                }}
                onKeyDown={enterAdds(addSpecialty)}
              />
            </Popover>
          )}
          {open === 'surgeon' && p.id === 'surgeon' && (
            <Popover label="Add a surgeon" error={error} busy={busy} onAdd={addSurgeon} onCancel={reset}>
              <input
                autoFocus
                type="text"
                aria-label="Surgeon name"
                placeholder="Dr. Name..."
                value={surgeonName}
                onChange={(e) => setSurgeonName(e.target.value)}
                onKeyDown={enterAdds(addSurgeon)}
              />
              <select aria-label="Surgeon specialty" value={surgeonSpecialty} onChange={(e) => setSurgeonSpecialty(e.target.value)}>
                <option value="">All Specialties</option>
                {specialtyOptions}
              </select>
            </Popover>
          )}
          {open === 'procedure' && p.id === 'procedure' && (
            <Popover label="Add a procedure" error={error} busy={busy} onAdd={addProcedure} onCancel={reset}>
              <input
                autoFocus
                type="text"
                aria-label="Procedure name"
                placeholder="Procedure name..."
                value={procedureName}
                onChange={(e) => {
                  setProcedureName(e.target.value);
                  codes.matchName(e.target.value);
                }}
                onKeyDown={enterAdds(addProcedure)}
              />
              <select aria-label="Procedure specialty" value={procedureSubspecialty} onChange={(e) => setProcedureSpecialty(e.target.value)}>
                {specialtyOptions}
              </select>
              <MatchedCptCodes state={codes} className="cpt-match-box quickadd-cpt" />
            </Popover>
          )}
        </div>
      ))}
    </div>
  );
}
