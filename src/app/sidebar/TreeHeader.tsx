/**
 * The header row of a sidebar tree's block: a specialty, a group of
 * procedures or a custom section. A "▶" arrow turned while open, the name,
 * an optional media badge and count; a click opens or closes the block.
 */
import type { DragEvent, MouseEvent } from 'react';

const LOOKS = {
  specialty: { row: 'tree-header', name: 'tree-header-name' },
  group: { row: 'tree-group-header', name: 'tree-group-name' },
  section: { row: 'library-section-header', name: 'tree-header-name' },
} as const;

export interface TreeHeaderProps {
  look: keyof typeof LOOKS;
  /** The text shown. */
  name: string;
  /** A tooltip of the name. */
  title?: string;
  expanded: boolean;
  count?: number;
  /** Media of the block, shown when above zero. */
  badge?: number;
  dropTarget?: boolean;
  dragging?: boolean;
  onToggle: () => void;
  onMenu?: (e: MouseEvent) => void;
  drag?: {
    draggable: true;
    onDragStart(e: DragEvent): void;
    onDragOver(e: DragEvent): void;
    onDragLeave(): void;
    onDrop(e: DragEvent): void;
    onDragEnd(): void;
  };
}

export function TreeHeader({ look, name, title, expanded, count, badge, dropTarget, dragging, onToggle, onMenu, drag }: TreeHeaderProps) {
  const classes: string[] = [LOOKS[look].row];
  if (dropTarget) classes.push('drop-target');
  if (dragging) classes.push('dragging');
  return (
    <div role="button" tabIndex={0} aria-expanded={expanded} className={classes.join(' ')} onClick={onToggle} onContextMenu={onMenu} {...drag}>
      <span className={`tree-arrow${expanded ? ' open' : ''}`} aria-hidden="true">
        ▶
      </span>
      <span className={LOOKS[look].name} title={title}>
        {name}
      </span>
      {badge !== undefined && badge > 0 ? <span className="tree-badge">{badge}</span> : null}
      {count !== undefined ? <span className="tree-count">{count}</span> : null}
    </div>
  );
}
