/**
 * The header row of a sidebar tree's block: a specialty, a group of
 * procedures or a custom section. A "▶" arrow turned while open, the name,
 * an optional media badge and count; a click opens or closes the block.
 * And the rows of such a tree, windowed in the sidebar's panel above its footer.
 */
import type { MouseEvent } from 'react';
import { WindowedRows, type WindowedRowsProps } from '../../ui/WindowedRows';
import type { DragHandlers } from './catalogueDrag';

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
  drag?: DragHandlers;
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

/** A sidebar tree's rows: windowed in the panel, revealed rows kept above the footer's buttons. */
export function TreeRows<T>({ label, ...rows }: Omit<WindowedRowsProps<T>, 'role' | 'className' | 'coveredBy' | 'aria-label'> & { label: string }) {
  return <WindowedRows {...rows} coveredBy=".catalogue-footer" role="tree" aria-label={label} className="tree-body" />;
}
