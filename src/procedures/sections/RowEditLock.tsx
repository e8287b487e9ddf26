/** One list row of the procedure tabs under the edit lock: its buttons, or who holds it. */
import { useEffect, type ReactNode } from 'react';
import { useFieldEditLock } from './editLock';
import { RowLockBadge } from './RowLockBadge';

export interface RowEditLockProps {
  entityId: unknown;
  field: string;
  /** True while this row is being edited here. */
  active: boolean;
  /** The row's edit and delete buttons. */
  children?: ReactNode;
}

export function RowEditLock({ entityId, field, active, children }: RowEditLockProps) {
  const { lockedBy, claim, release } = useFieldEditLock({ entity: 'procedure', entityId, field });
  useEffect(() => {
    if (active) claim();
    else release();
  }, [active, claim, release]);
  if (lockedBy) return <RowLockBadge name={lockedBy.name} />;
  return <>{children}</>;
}
