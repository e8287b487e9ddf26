/** Test helper: the store back to its first values, with some actions replaced by recorders. */
import { initialStoreFields, useStore, type AppState } from '../../store';

const pristine = useStore.getState();

/** Resets every field and action, then applies `fields` and `actions` over them. */
export function resetStore(fields: Partial<AppState> = {}, actions: Partial<AppState> = {}): void {
  useStore.setState({ ...pristine, ...initialStoreFields(), ...fields, ...(actions as Partial<AppState>) }, true);
}

/** A tiny procedure record for lists the screens read. */
export function procedure(id: string, name = id) {
  return { id, name, subspecialty_id: 'spec', subspecialty_name: 'Spec' } as unknown as AppState['procedures'][number];
}
