/** The OR checklist dialog on its own, over the default vault (for the window tests). */
import type { HostProps } from '../../testing/host/main';
import { StartedStore } from '../exportHost';
import { OrChecklistDialog } from './OrChecklistDialog';

export default function OrChecklistDialogHost(_props: HostProps) {
  return <StartedStore>{(close) => <OrChecklistDialog onClose={close} />}</StartedStore>;
}
