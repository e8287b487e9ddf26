/**
 * The rename, group, move and delete dialogs of the sidebar's catalogue
 * lists. A panel takes its controls and the element to render from
 * `useCatalogueDialogs()`; at most one dialog shows at a time.
 */
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { peekCloudProcedures } from '../../../lib/cloudPeek';
import { useStore } from '../../../store';
import { procedureWord } from '../procedureTreeModel';

export type RenameKind = 'procedure' | 'subspecialty' | 'surgeon';
export type DeleteKind = 'specialty' | 'surgeon' | 'procedure';

type Open =
  | { dialog: 'rename'; type: RenameKind; id: string; name: string }
  | { dialog: 'group'; procId: string; group: string }
  | { dialog: 'move'; procId: string; procName: string }
  | { dialog: 'delete'; type: DeleteKind; id: string; name: string; procCount: number };

export interface CatalogueDialogControls {
  openRename(type: RenameKind, id: string, name: string): void;
  openGroup(procId: string, group: string): void;
  openMove(procId: string, procName: string): void;
  openDelete(type: DeleteKind, id: string, name: string, procCount?: number): void;
}

const RENAME_TITLES: Record<RenameKind, string> = {
  procedure: 'Rename Procedure',
  subspecialty: 'Rename Specialty',
  surgeon: 'Rename Surgeon',
};
const DELETE_TITLES: Record<DeleteKind, string> = {
  specialty: 'Delete Specialty',
  surgeon: 'Delete Surgeon',
  procedure: 'Delete Procedure',
};

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Runs a store action from a dialog; a failure is logged and shown. */
function run(what: string, work: () => Promise<unknown>, alertText?: (message: string) => string): void {
  work().catch((e: unknown) => {
    console.error(`${what}:`, e);
    window.alert(alertText ? alertText(messageOf(e)) : messageOf(e));
  });
}

export function DialogFrame({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const titleId = useId();
  return (
    <div className="catalogue-dialog-backdrop" onClick={onClose}>
      <div className="catalogue-dialog card" role="dialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
        <h2 id={titleId} className="catalogue-dialog-title">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}

/** A focused one-line field: Enter applies, Escape closes. */
export function DialogField({
  value,
  onChange,
  onApply,
  onClose,
  placeholder,
  label,
}: {
  value: string;
  onChange: (v: string) => void;
  onApply: () => void;
  onClose: () => void;
  placeholder?: string;
  label: string;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const keys = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      onApply();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };
  return (
    <input
      ref={ref}
      type="text"
      className="catalogue-dialog-field"
      aria-label={label}
      value={value}
      placeholder={placeholder}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={keys}
    />
  );
}

export function DialogButtons({ onCancel, applyLabel, onApply, danger }: { onCancel: () => void; applyLabel: string; onApply: () => void; danger?: boolean }) {
  return (
    <div className="catalogue-dialog-buttons">
      <button type="button" className="btn" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className={`btn ${danger ? 'btn-danger' : 'btn-primary'}`} onClick={onApply}>
        {applyLabel}
      </button>
    </div>
  );
}

function RenameDialog({ open, onClose }: { open: Extract<Open, { dialog: 'rename' }>; onClose: () => void }) {
  const [text, setText] = useState(open.name);
  const apply = () => {
    const name = text.trim();
    if (!name) {
      onClose();
      return;
    }
    const s = useStore.getState();
    const work =
      open.type === 'procedure'
        ? () => s.renameProcedure(open.id, name)
        : open.type === 'subspecialty'
          ? () => s.renameSubspecialty(open.id, name)
          : () => s.updateSurgeon(open.id, { name });
    run('Rename failed', work);
    onClose();
  };
  return (
    <DialogFrame title={RENAME_TITLES[open.type]} onClose={onClose}>
      <DialogField label="Name" value={text} onChange={setText} onApply={apply} onClose={onClose} />
      <DialogButtons onCancel={onClose} applyLabel="Rename" onApply={apply} />
    </DialogFrame>
  );
}

function GroupDialog({ open, onClose }: { open: Extract<Open, { dialog: 'group' }>; onClose: () => void }) {
  const [text, setText] = useState(open.group);
  const apply = () => {
    const group = text.trim();
    run('Setting the group failed', () => useStore.getState().setProcedureGroup(open.procId, group));
    onClose();
  };
  return (
    <DialogFrame title="Set Subcategory Group" onClose={onClose}>
      <p className="catalogue-dialog-text">
        Enter a group name to organize this procedure under a subcategory. Leave blank to remove from group.
      </p>
      <DialogField
        label="Group name"
        value={text}
        placeholder="e.g. Knee, Hip, Upper Extremity..."
        onChange={setText}
        onApply={apply}
        onClose={onClose}
      />
      <DialogButtons onCancel={onClose} applyLabel="Apply" onApply={apply} />
    </DialogFrame>
  );
}

function MoveDialog({ open, onClose }: { open: Extract<Open, { dialog: 'move' }>; onClose: () => void }) {
  const subspecialties = useStore((s) => s.subspecialties);
  const current = useStore((s) => s.procedures.find((p) => p.id === open.procId)?.subspecialty_id ?? null);
  const choose = (subId: string) => {
    run('Move failed', () => useStore.getState().moveProcedure(open.procId, subId));
    onClose();
  };
  return (
    <DialogFrame title="Move to Specialty" onClose={onClose}>
      <p className="catalogue-dialog-text catalogue-dialog-subject">{open.procName}</p>
      <div className="catalogue-move-list">
        {subspecialties.map((s) => {
          const here = s.id === current;
          return (
            <button key={s.id} type="button" className="catalogue-move-choice" disabled={here} onClick={() => choose(s.id)}>
              {here ? `${s.name} (current)` : s.name}
            </button>
          );
        })}
      </div>
      <div className="catalogue-dialog-buttons">
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </DialogFrame>
  );
}

function DeleteDialog({ open, onClose }: { open: Extract<Open, { dialog: 'delete' }>; onClose: () => void }) {
  const apply = () => {
    onClose();
    const s = useStore.getState();
    const work =
      open.type === 'specialty'
        ? () => s.deleteSubspecialty(open.id)
        : open.type === 'surgeon'
          ? () => s.deleteSurgeon(open.id)
          : () => s.deleteProcedure(open.id);
    run('Delete failed', work, (message) => `Failed to delete "${open.name}": ${message}`);
  };
  const n = open.procCount;
  return (
    <DialogFrame title={DELETE_TITLES[open.type]} onClose={onClose}>
      <p className="catalogue-dialog-text">
        {'Delete '}
        <strong>&quot;{open.name}&quot;</strong>
        {open.type === 'specialty' && n > 0 ? (
          <>
            {' and its '}
            <strong>
              {n} {procedureWord(n)}
            </strong>
            {'? This cannot be undone.'}
          </>
        ) : (
          '? This cannot be undone.'
        )}
      </p>
      <DialogButtons onCancel={onClose} applyLabel="Delete" onApply={apply} danger />
    </DialogFrame>
  );
}

export function useCatalogueDialogs(): { dialogs: CatalogueDialogControls; element: ReactNode } {
  const [open, setOpen] = useState<Open | null>(null);
  // The dialog the latest peek may still update: a later or closed dialog ignores an old answer.
  const showing = useRef<Open | null>(null);
  const show = useCallback((next: Open | null) => {
    showing.current = next;
    setOpen(next);
  }, []);

  const dialogs = useMemo<CatalogueDialogControls>(
    () => ({
      openRename: (type, id, name) => show({ dialog: 'rename', type, id, name }),
      openGroup: (procId, group) => show({ dialog: 'group', procId, group }),
      openMove: (procId, procName) => show({ dialog: 'move', procId, procName }),
      openDelete: (type, id, name, procCount = 0) => {
        const opened: Open = { dialog: 'delete', type, id, name, procCount };
        show(opened);
        if (type !== 'specialty') return;
        const { activeScope, activeWorkspaceId } = useStore.getState();
        peekCloudProcedures({ kind: activeScope, workspaceId: activeWorkspaceId }, id)
          .then((cloud) => {
            if (showing.current !== opened) return;
            const local = useStore.getState().procedures.filter((p) => p.subspecialty_id === id).map((p) => p.id);
            const count = new Set([...local, ...cloud.map((c) => c.id)]).size;
            show({ ...opened, procCount: count });
          })
          .catch(() => undefined);
      },
    }),
    [show],
  );

  const close = () => show(null);
  let element: ReactNode = null;
  if (open?.dialog === 'rename') element = <RenameDialog key={`${open.type}:${open.id}`} open={open} onClose={close} />;
  else if (open?.dialog === 'group') element = <GroupDialog key={open.procId} open={open} onClose={close} />;
  else if (open?.dialog === 'move') element = <MoveDialog open={open} onClose={close} />;
  else if (open?.dialog === 'delete') element = <DeleteDialog open={open} onClose={close} />;
  return { dialogs, element };
}
