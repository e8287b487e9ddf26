/** Who else in the program is on this entity; optionally announces that the user is on it too. */
import { useEffect } from 'react';
import { useStore } from '../../store';
import { PencilIcon } from '../icons';

export interface PresenceChipProps {
  entity: string;
  entityId: string | null | undefined;
  claim?: boolean;
}

export function presenceText(names: readonly string[]): string {
  if (names.length === 0) return '';
  return names.length === 1 ? `${names[0]} is editing this` : `${names.join(', ')} are editing this`;
}

export function PresenceChip({ entity, entityId, claim = false }: PresenceChipProps) {
  const inProgram = useStore((s) => s.activeScope === 'workspace');
  const id = entityId ?? '';
  const shown = inProgram && id !== '';
  // Re-read on every presence change: editorsOf reads the store's list.
  useStore((s) => s.workspacePresence);
  const editors = shown ? useStore.getState().editorsOf(entity, id) : [];

  useEffect(() => {
    if (!shown || !claim) return;
    useStore.getState().setEditingTarget({ entity, entityId: id });
    return () => useStore.getState().setEditingTarget(null);
  }, [shown, claim, entity, id]);

  if (!shown || editors.length === 0) return null;
  const text = presenceText(editors.map((e) => e.name));
  return (
    <span className="presence-chip" title={`${text} — your changes will overwrite theirs if you both save.`}>
      <PencilIcon size={12} />
      {text}
    </span>
  );
}
