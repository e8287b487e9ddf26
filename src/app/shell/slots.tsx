/** Places in the main pane that the procedure top bar and the quick-add bar fill. */
import { ProcedureTopBar } from '../../procedures/page/ProcedureTopBar';

export function TopBarSlot() {
  return <ProcedureTopBar />;
}

export function QuickAddSlot() {
  return null;
}
