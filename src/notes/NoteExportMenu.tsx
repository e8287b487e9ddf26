/** "Export" on a note page: the page as a Word document or as a page to print to PDF. */
import { useEffect, useRef, useState } from 'react';
import type { NotePage } from '../db/types';
import { showErrorMessage } from '../platform/files';
import { flushPendingEdits, useStore } from '../store';
import { exportNoteDocx, exportNotePdf, leftOutMessage } from '../transfer/notesExport/export';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function NoteExportMenu({ page }: { page: NotePage }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const run = async (exporter: typeof exportNoteDocx) => {
    setOpen(false);
    setBusy(true);
    try {
      // The editor and the title field hold their edits back a moment: save them
      // first, so the file has the text and pictures the page shows.
      await flushPendingEdits();
      const latest = useStore.getState().notePages.find((p) => p.id === page.id) ?? page;
      const { saved, leftOut } = await exporter(latest);
      if (saved && leftOut.length > 0) await showErrorMessage(leftOutMessage(leftOut), 'Export');
    } catch (e) {
      console.error('[notes] Note export failed:', messageOf(e));
      await showErrorMessage(`The note could not be exported. ${messageOf(e)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="note-export" ref={root}>
      <button type="button" className="btn btn-sm" aria-haspopup="menu" aria-expanded={open} disabled={busy} onClick={() => setOpen((o) => !o)}>
        {busy ? 'Exporting…' : 'Export'}
      </button>
      {open && (
        <div role="menu" className="note-export-menu">
          <button type="button" role="menuitem" onClick={() => void run(exportNoteDocx)}>
            Export as Word (.docx)
          </button>
          <button type="button" role="menuitem" onClick={() => void run(exportNotePdf)}>
            Export as PDF
          </button>
        </div>
      )}
    </div>
  );
}
