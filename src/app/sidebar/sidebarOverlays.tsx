/**
 * What the sidebar's panels share: the one right-click menu (opened at the
 * pointer, the browser's own menu suppressed) and the info notice. Panels
 * reach both through `useSidebarOverlays()`.
 */
import { createContext, useContext, type MouseEvent } from 'react';
import type { ContextMenuItem } from '../../ui/ContextMenu';

export const MENU_HEADER_MAX = 22;

/** A procedure or specialty name as a menu header: cut to 22 characters and "…" when longer. */
export function menuHeaderLabel(name: string): string {
  return name.length > MENU_HEADER_MAX ? `${name.slice(0, MENU_HEADER_MAX)}…` : name;
}

export interface OpenMenu {
  x: number;
  y: number;
  items: ContextMenuItem[];
}

export type PublishableKind = 'procedure' | 'surgeon' | 'customSection' | 'noteSection';

export interface SidebarOverlays {
  openContextMenu(event: MouseEvent, items: ContextMenuItem[]): void;
  showInfo(title: string, message: string): void;
  /** Opens the dialog that copies the item into another vault. */
  openPublish?(kind: PublishableKind, id: string, name: string): void;
}

export const SidebarOverlaysContext = createContext<SidebarOverlays>({
  openContextMenu: (event) => event.preventDefault(),
  showInfo: () => undefined,
});

export const useSidebarOverlays = () => useContext(SidebarOverlaysContext);

/** The menu state change of a right-click: the browser's menu suppressed, ours at the pointer. */
export function menuAt(event: Pick<MouseEvent, 'preventDefault' | 'clientX' | 'clientY'>, items: ContextMenuItem[]): OpenMenu {
  event.preventDefault();
  return { x: event.clientX, y: event.clientY, items };
}
