import { QuickAddBar } from '../quickadd/QuickAddBar';

/** Places in the main pane that the procedure top bar and the quick-add bar fill. */
export function TopBarSlot() {
  return null;
}

export function QuickAddSlot() {
  return <QuickAddBar />;
}
