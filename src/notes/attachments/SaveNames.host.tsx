/**
 * The save paths that propose a name from elsewhere, on the test build's
 * host page: a note attachment's "Save a copy", a paper's download from its
 * row and from the evidence list, each with the file name `name` and the
 * local copy `source`.
 */
import type { HostProps } from '../../testing/host/main';
import { downloadPaper } from '../../research/evidence/PaperPreview';
import { downloadStoredFile } from '../../research/files';
import { AttachmentBar } from './AttachmentBar';

export default function SaveNamesHost({ params }: HostProps) {
  const name = params.get('name') ?? '';
  const source = params.get('source') ?? '';
  const attachment = { id: 'att_1', fileName: name, uploadedAt: new Date(0).toISOString(), filePath: source };
  return (
    <main style={{ padding: 20 }}>
      <AttachmentBar pageId="page_1" attachments={[attachment]} onAttachmentsChange={() => undefined} />
      <button type="button" onClick={() => void downloadStoredFile(source, name)}>
        Download paper
      </button>
      <button type="button" onClick={() => void downloadPaper(source, '', name)}>
        Download from the evidence list
      </button>
    </main>
  );
}
