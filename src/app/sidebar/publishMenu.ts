/** The right-click entry that copies an item into another vault, offered only when there is one to copy into. */
import { Share2 } from 'lucide-react';
import { useStore } from '../../store';
import type { ContextMenuItem } from '../../ui/ContextMenu';
import { copyTargets, publishItemLabel } from '../workspaces/copyTargets';
import type { PublishableKind, SidebarOverlays } from './sidebarOverlays';

export function publishMenuItems(overlays: SidebarOverlays | undefined, kind: PublishableKind, id: string, name: string): ContextMenuItem[] {
  const open = overlays?.openPublish;
  const s = useStore.getState();
  if (!open || copyTargets(s).length === 0) return [];
  return [{ label: publishItemLabel(s.activeScope), icon: Share2, action: () => open(kind, id, name) }];
}
