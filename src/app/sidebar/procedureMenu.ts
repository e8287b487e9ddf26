/**
 * The right-click menu of a procedure entry, shared by the tree, the
 * favorites list and the library trees.
 */
import { FolderInput, FolderMinus, FolderPlus, Pencil, Trash2 } from 'lucide-react';
import type { Procedure } from '../../db';
import { useStore } from '../../store';
import type { ContextMenuItem } from '../../ui/ContextMenu';
import type { CatalogueDialogControls } from './dialogs/CatalogueDialogs';
import { groupOf } from './procedureTreeModel';
import { publishMenuItems } from './publishMenu';
import { menuHeaderLabel, type SidebarOverlays } from './sidebarOverlays';

function removeFromGroup(procId: string): void {
  useStore
    .getState()
    .setProcedureGroup(procId, '')
    .catch((e: unknown) => {
      console.error('Setting the group failed:', e);
      window.alert(e instanceof Error ? e.message : String(e));
    });
}

export function procedureMenuItems(proc: Procedure, dialogs: CatalogueDialogControls, overlays?: SidebarOverlays): ContextMenuItem[] {
  const group = groupOf(proc);
  const items: ContextMenuItem[] = [
    { type: 'header', label: menuHeaderLabel(proc.name) },
    { label: 'Rename', icon: Pencil, action: () => dialogs.openRename('procedure', proc.id, proc.name) },
    { label: group ? 'Change Group' : 'Add to Group', icon: FolderPlus, action: () => dialogs.openGroup(proc.id, group) },
  ];
  if (group) items.push({ label: 'Remove from Group', icon: FolderMinus, action: () => removeFromGroup(proc.id) });
  items.push(
    { label: 'Move to Specialty…', icon: FolderInput, action: () => dialogs.openMove(proc.id, proc.name) },
    ...publishMenuItems(overlays, 'procedure', proc.id, proc.name),
    { type: 'separator' },
    { label: 'Delete Procedure', icon: Trash2, danger: true, action: () => dialogs.openDelete('procedure', proc.id, proc.name) },
  );
  return items;
}
