import { ContextMenu } from '../ui/ContextMenu';

export interface NoteMenuItem {
  label: string;
  action: () => void;
  danger?: boolean;
}

/** The notes' right-click menu: the app's context menu with plain entries. */
export function NoteContextMenu(props: { x: number; y: number; items: NoteMenuItem[]; onClose: () => void }) {
  return <ContextMenu {...props} />;
}
