/** The Word export dialog on its own, over the default vault (for the window tests). */
import type { HostProps } from '../../testing/host/main';
import { StartedStore } from '../exportHost';
import { WordExportDialog } from './WordExportDialog';

export default function WordExportDialogHost(_props: HostProps) {
  return <StartedStore>{(close) => <WordExportDialog onClose={close} />}</StartedStore>;
}
