/** The notes export dialog on its own, over a few sample sections (for the window tests). */
import { useState } from 'react';
import type { NotePage, NoteSection } from '../../db/types';
import type { HostProps } from '../../testing/host/main';
import { NotesExportDialog } from './NotesExportDialog';

const sections: NoteSection[] = ['Knee clinic', 'Hip revisions', 'Teaching'].map((name, i) => ({ id: `s${i}`, name, sort_order: i * 10, created_at: '' }));
const titles = [['Ward round', 'ACL graft notes', 'Meniscus repair'], ['Cup position'], []];
const pages: NotePage[] = titles.flatMap((list, s) =>
  list.map((title, i) => ({ id: `p${s}_${i}`, section_id: `s${s}`, title, content: '{}', sort_order: i * 10, attachments: '[]' })),
);

export default function NotesExportDialogHost({ params }: HostProps) {
  const [open, setOpen] = useState(true);
  const step = params.get('step');
  return open ? (
    <NotesExportDialog key={step ?? ''} sections={sections} pages={pages} onClose={() => setOpen(false)} />
  ) : (
    <p>Closed</p>
  );
}
