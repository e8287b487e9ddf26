/**
 * The bar at the top of the main pane: the view's title and, while a
 * procedure is open, its own actions (rename, star, Save, "More actions",
 * the AI button, Study / OR Mode and the program presence).
 */
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { showErrorMessage } from '../../platform/files';
import { allowedSurgeons, useStore } from '../../store';
import type { Procedure } from '../../db';
import { SHORTCUT_SAVED_EVENT } from '../../store/save';
import { BorrowTemplateWizard } from '../borrow/BorrowTemplateWizard';
import { BrainIcon, DotsIcon, MenuIcon, StarIcon } from '../icons';
import { confirmDeleteProcedure } from './confirmDelete';
import { LastEditorLabel } from './LastEditorLabel';
import { laterAction } from './pageActions';
import { PresenceChip } from './PresenceChip';
import './page.css';

export const RENAME_MAX_LENGTH = 120;
export const JUST_SAVED_MS = 2_500;
const NARROW_QUERY = '(max-width: 767px)';

const describe = (e: unknown) => (e instanceof Error ? e.message : String(e));

function useNarrowWindow(): boolean {
  const query = () => (typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(NARROW_QUERY) : null);
  const [narrow, setNarrow] = useState(() => query()?.matches ?? false);
  useEffect(() => {
    const mq = query();
    if (!mq) return;
    const on = () => setNarrow(mq.matches);
    on();
    mq.addEventListener?.('change', on);
    return () => mq.removeEventListener?.('change', on);
  }, []);
  return narrow;
}

const two = (n: number) => String(n).padStart(2, '0');
export const savedAtLabel = (d: Date) => `Saved ${two(d.getHours())}:${two(d.getMinutes())}`;

// ---- title pieces

function RenameTitle({ procId, name }: { procId: string; name: string }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const input = useRef<HTMLInputElement | null>(null);
  const done = useRef(false);

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const open = () => {
    done.current = false;
    setText(name);
    setEditing(true);
  };
  const commit = () => {
    if (done.current) return;
    done.current = true;
    setEditing(false);
    const next = text.trim();
    if (next && next !== name) {
      useStore
        .getState()
        .renameProcedure(procId, next)
        .catch((e: unknown) => console.error('[Selvane] renameProcedure failed:', describe(e)));
    }
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      done.current = true;
      setEditing(false);
    }
  };

  if (editing) {
    return (
      <input
        ref={input}
        type="text"
        className="topbar-rename"
        aria-label="Procedure name"
        value={text}
        maxLength={RENAME_MAX_LENGTH}
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
        onBlur={commit}
      />
    );
  }
  return (
    <h1 className="topbar-title clickable" title="Click to rename" onClick={open}>
      {name}
    </h1>
  );
}

function FavoriteStar({ procId, surgeonId }: { procId: string; surgeonId: string | null }) {
  const starred = useStore((s) => s.favorites.some((f) => f.procId === procId && f.surgeonId === surgeonId));
  const label = starred ? 'Remove from favorites' : 'Add to favorites';
  const toggle = () => {
    const s = useStore.getState();
    const was = s.isFavorite(procId, surgeonId);
    s.toggleFavorite(procId, surgeonId);
    if (!was) s.setActiveNav('favorites');
  };
  return (
    <button type="button" className={`topbar-star${starred ? ' on' : ''}`} title={label} aria-label={label} aria-pressed={starred} onClick={toggle}>
      <StarIcon size={18} filled={starred} />
    </button>
  );
}

// ---- right side

function SaveButton() {
  const isDirty = useStore((s) => s.isDirty);
  const lastSaved = useStore((s) => s.lastSaved);
  const [saving, setSaving] = useState(false);
  const [justSaved, setJustSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  // "✓ Saved" only after a save that succeeded, by a click or by Ctrl+S.
  const flash = () => {
    setJustSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setJustSaved(false), JUST_SAVED_MS);
  };
  useEffect(() => {
    window.addEventListener(SHORTCUT_SAVED_EVENT, flash);
    return () => window.removeEventListener(SHORTCUT_SAVED_EVENT, flash);
  }, []);

  const save = async () => {
    setSaving(true);
    try {
      await useStore.getState().saveAll();
      flash();
    } catch (e) {
      setJustSaved(false);
      await showErrorMessage(`The procedure could not be saved: ${describe(e)}`, 'Save failed');
    } finally {
      setSaving(false);
    }
  };

  const label = saving ? 'Saving…' : justSaved ? '✓ Saved' : isDirty ? 'Save' : lastSaved ? savedAtLabel(lastSaved) : 'Save';
  const tone = justSaved && !saving ? 'saved' : isDirty ? 'dirty' : 'neutral';
  return (
    <button type="button" className={`topbar-button save-button ${tone}`} title="Save all changes (Ctrl+S)" disabled={saving} onClick={() => void save()}>
      {label}
    </button>
  );
}

function MoreActions({ procId, name }: { procId: string; name: string }) {
  const [open, setOpen] = useState(false);
  const [borrowing, setBorrowing] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const remove = async () => {
    setOpen(false);
    if (!(await confirmDeleteProcedure(name))) return;
    try {
      await useStore.getState().deleteProcedure(procId);
    } catch (e) {
      console.error('[Selvane] deleteProcedure failed:', describe(e));
      await showErrorMessage(`"${name}" could not be deleted: ${describe(e)}`, 'Delete failed');
    }
  };

  return (
    <div className="topbar-menu-anchor" ref={box}>
      <button
        type="button"
        className="topbar-button icon"
        title="More actions"
        aria-label="More actions"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <DotsIcon size={16} />
      </button>
      {open ? (
        <div className="topbar-menu menu-panel" role="menu" aria-label="More actions">
          <button
            type="button"
            role="menuitem"
            className="menu-item topbar-menu-item"
            onClick={() => {
              setOpen(false);
              setBorrowing(true);
            }}
          >
            {' Borrow Template…'}
          </button>
          <div className="menu-separator" role="separator" />
          <button type="button" role="menuitem" className="menu-item topbar-menu-item danger" onClick={() => void remove()}>
            {' Delete Procedure…'}
          </button>
        </div>
      ) : null}
      {borrowing ? <BorrowTemplateWizard onClose={() => setBorrowing(false)} /> : null}
    </div>
  );
}

function ModeToggle() {
  const mode = useStore((s) => s.mode);
  const study = () => {
    const s = useStore.getState();
    if (s.mode === 'or') s.endORSession().catch((e: unknown) => console.error('[Selvane] endORSession failed:', describe(e)));
    else s.setMode('study');
  };
  const or = () => {
    const s = useStore.getState();
    s.setMode('or');
    s.startORSession().catch((e: unknown) => console.error('[Selvane] startORSession failed:', describe(e)));
  };
  return (
    <div className="mode-toggle" role="group" aria-label="Mode">
      <button type="button" className={`mode-button${mode === 'study' ? ' active' : ''}`} aria-pressed={mode === 'study'} onClick={study}>
        Study
      </button>
      <button type="button" className={`mode-button or${mode === 'or' ? ' active' : ''}`} aria-pressed={mode === 'or'} onClick={or}>
        OR Mode
      </button>
    </div>
  );
}

function AiButton() {
  const open = useStore((s) => s.aiPanelOpen);
  return (
    <button type="button" className={`topbar-button ai-button${open ? ' active' : ''}`} title="Open AI Assistant" onClick={() => useStore.getState().openAIPanel()}>
      <BrainIcon size={15} />
      AI
    </button>
  );
}

function NoteSectionAdder() {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const close = () => {
    setOpen(false);
    setText('');
  };
  const add = () => {
    const name = text.trim();
    if (!name) return;
    laterAction('addNoteSection')(name).catch((e: unknown) => console.error('[Selvane] addNoteSection failed:', describe(e)));
    close();
  };
  if (!open) {
    return (
      <button type="button" className="topbar-button" onClick={() => setOpen(true)}>
        + New Section
      </button>
    );
  }
  return (
    <span className="topbar-inline-form">
      <input
        type="text"
        className="topbar-input"
        placeholder="Section name…"
        aria-label="Section name"
        value={text}
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') add();
          else if (e.key === 'Escape') close();
        }}
      />
      <button type="button" className="topbar-button primary" onClick={add}>
        Add
      </button>
      <button type="button" className="topbar-button" onClick={close}>
        Cancel
      </button>
    </span>
  );
}

// ---- companions

/** Keeps the operating surgeon among those allowed for the open procedure. */
function useAllowedSurgeon(): void {
  const procedure = useStore((s) => s.procedures.find((p) => p.id === s.selectedProcId) ?? null);
  const surgeons = useStore((s) => s.surgeons);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const allowed = useMemo(() => (procedure ? allowedSurgeons(surgeons, procedure.subspecialty_id) : []), [procedure, surgeons]);
  useEffect(() => {
    if (allowed.length === 0 || !activeSurgeonId) return;
    if (!allowed.some((s) => s.id === activeSurgeonId)) {
      useStore
        .getState()
        .setSurgeon(allowed[0].id)
        .catch((e: unknown) => console.error('[Selvane] setSurgeon failed:', describe(e)));
    }
    // Re-checked when the procedure or the allowed list changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [procedure?.id, allowed]);
}

/** The procedures the surgeons view offers: those of the operating surgeon's specialties, all without any. */
export function surgeonPageProcedures(s: Pick<ReturnType<typeof useStore.getState>, 'surgeons' | 'procedures' | 'activeSurgeonId'>) {
  const surgeon = s.surgeons.find((x) => x.id === s.activeSurgeonId);
  const specialties = surgeon?.subspecialty_ids ?? [];
  return specialties.length === 0 ? s.procedures : s.procedures.filter((p) => specialties.includes(p.subspecialty_id));
}

/** On the surgeons view, keeps the picked procedure among the operating surgeon's specialties. */
function useSurgeonPageProcedure(): void {
  const onSurgeons = useStore((s) => s.activeNav === 'surgeons');
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  useEffect(() => {
    if (!onSurgeons) return;
    const s = useStore.getState();
    const procs = surgeonPageProcedures(s);
    if (procs.length > 0 && !procs.some((p) => p.id === s.surgeonViewProcId)) s.setSurgeonViewProc(procs[0].id);
  }, [onSurgeons, activeSurgeonId]);
}

/** The procedure of the longest name: it stands in for the others in the closed picker's width. */
function longestNamed(procs: readonly Procedure[]): Procedure | undefined {
  let best: Procedure | undefined;
  for (const p of procs) if (!best || p.name.length > best.name.length) best = p;
  return best;
}

/**
 * The surgeons view's procedure choice: the sheet shows the preferences for it.
 * Closed and untouched, it holds only the chosen procedure (and the longest
 * name, which sizes it as the whole list would): the rest of the list, often
 * a thousand names, is built the first time the pointer reaches it or it gets
 * the focus, so switching into the view does not build it.
 */
function SurgeonViewProcPicker() {
  const procedures = useStore((s) => s.procedures);
  const surgeons = useStore((s) => s.surgeons);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const chosen = useStore((s) => s.surgeonViewProcId);
  const [opened, setOpened] = useState(false);
  const offered = useMemo(() => surgeonPageProcedures({ procedures, surgeons, activeSurgeonId }), [procedures, surgeons, activeSurgeonId]);
  const current = useMemo(() => offered.find((p) => p.id === chosen), [offered, chosen]);
  const listed = useMemo(() => {
    if (opened) return offered;
    const longest = longestNamed(offered);
    return offered.filter((p) => p === current || p === longest);
  }, [opened, offered, current]);
  const options = useMemo(
    () =>
      listed.map((p) => (
        <option key={p.id} value={p.id}>
          {p.name}
        </option>
      )),
    [listed],
  );
  if (offered.length === 0) return null;
  const open = () => {
    if (!opened) setOpened(true);
  };
  return (
    <select
      className="topbar-proc-picker"
      aria-label="Procedure"
      title="Procedure whose preferences the sheet shows"
      value={current ? current.id : ''}
      onChange={(e) => useStore.getState().setSurgeonViewProc(e.target.value || null)}
      onPointerEnter={open}
      onPointerDown={open}
      onMouseDown={open}
      onFocus={open}
      onKeyDown={open}
    >
      {current ? null : <option value="">Select a procedure…</option>}
      {options}
    </select>
  );
}

// ---- the bar

const HEADINGS: Partial<Record<string, string>> = {
  surgeons: 'Surgeons',
  files: 'Templates',
  links: 'Links',
  settings: 'Settings',
};

export function ProcedureTopBar() {
  const activeNav = useStore((s) => s.activeNav);
  const procedure = useStore((s) => s.procedures.find((p) => p.id === s.selectedProcId) ?? null);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const evidenceName = useStore((s) =>
    s.selectedEvidenceProcId ? (s.procedures.find((p) => p.id === s.selectedEvidenceProcId)?.name ?? 'Evidence') : null,
  );
  const videoName = useStore((s) =>
    s.selectedVideoProcId ? (s.procedures.find((p) => p.id === s.selectedVideoProcId)?.name ?? 'Videos') : null,
  );
  const narrow = useNarrowWindow();
  useAllowedSurgeon();
  useSurgeonPageProcedure();

  const procedureView = (activeNav === 'procedures' || activeNav === 'favorites') && procedure !== null;
  let title;
  if (procedureView && procedure) {
    title = (
      <>
        {/* Keyed by the procedure: opening another one closes the input. */}
        <RenameTitle key={procedure.id} procId={procedure.id} name={procedure.name} />
        <FavoriteStar procId={procedure.id} surgeonId={surgeonId} />
        <PresenceChip entity="procedure" entityId={procedure.id} claim />
        <LastEditorLabel entityId={procedure.id} />
      </>
    );
  } else if (activeNav === 'surgeons') {
    title = (
      <>
        <h1 className="topbar-title">Surgeons</h1>
        <SurgeonViewProcPicker />
      </>
    );
  } else if (HEADINGS[activeNav] || activeNav === 'favorites') {
    title = <h1 className="topbar-title">{HEADINGS[activeNav] ?? 'Favorites'}</h1>;
  } else if (activeNav === 'notes') {
    title = <NoteSectionAdder />;
  } else if (activeNav === 'evidence') {
    title = <h1 className="topbar-title">{evidenceName ?? 'Evidence Library'}</h1>;
  } else if (activeNav === 'videos') {
    title = <h1 className="topbar-title">{videoName ?? 'Video Library'}</h1>;
  } else {
    title = <h1 className="topbar-title">Procedures</h1>;
  }

  return (
    <header className="procedure-topbar">
      {narrow ? (
        <button
          type="button"
          className="topbar-button icon nav-toggle"
          title="Menu"
          aria-label="Open navigation"
          onClick={() => useStore.getState().setMobileNavOpen(!useStore.getState().mobileNavOpen)}
        >
          <MenuIcon size={18} />
        </button>
      ) : null}
      <div className="topbar-titles">{title}</div>
      <div className="topbar-actions">
        {procedureView && procedure ? (
          <>
            <SaveButton />
            <MoreActions procId={procedure.id} name={procedure.name} />
          </>
        ) : null}
        {activeNav !== 'surgeons' && activeNav !== 'files' ? <AiButton /> : null}
        {procedureView ? <ModeToggle /> : null}
      </div>
    </header>
  );
}
