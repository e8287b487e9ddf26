// Notes figures: a Word export of 50 sections × 20 pages, a keystroke in a
// 30-page note (the editor's transaction with its update, as jsdom runs it),
// and a search keystroke on the notes home over 100 sections × 20 pages.
// Prints figures only.
import '../../src/ui/testing/editorDom';
import { it } from 'vitest';
import { Editor } from '@tiptap/core';
import type { NotePage, NoteSection } from '../../src/db/types';
import { NOTE_EXTENSIONS } from '../../src/notes/editor/extensions';
import { filterNotes } from '../../src/notes/NotesHome';
import { buildDocxPackage } from '../../src/transfer/notesExport/docx';
import { notesSectionsWordml } from '../../src/transfer/notesExport/export';
import { WordNumbering } from '../../src/transfer/notesExport/wordml';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(2)} ms`;

/** About one printed page: a heading, four paragraphs with marks, a list of five items. */
function pageDoc(n: number): object {
  const para = (i: number) => ({
    type: 'paragraph',
    content: [
      { type: 'text', text: `Paragraph ${i} of page ${n}: the portal is placed `, marks: [] },
      { type: 'text', text: 'anterolateral', marks: [{ type: 'bold' }] },
      { type: 'text', text: ' and the scope advanced under direct vision before the medial portal is made with a spinal needle. ' },
    ],
  });
  return {
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: `Page ${n}` }] },
      ...[1, 2, 3, 4].map(para),
      { type: 'orderedList', attrs: { start: 1 }, content: [1, 2, 3, 4, 5].map((i) => ({ type: 'listItem', content: [para(i)] })) },
    ],
  };
}

function library(sectionCount: number, pagesPerSection: number): { sections: NoteSection[]; pages: NotePage[] } {
  const sections = Array.from({ length: sectionCount }, (_, s) => ({ id: `s${s}`, name: `Section ${s}${s % 10 === 0 ? ' knee' : ''}`, sort_order: s, created_at: '' }));
  const content = JSON.stringify(pageDoc(1));
  const pages = sections.flatMap((sec, s) =>
    Array.from({ length: pagesPerSection }, (_, p) => ({ id: `p${s}_${p}`, section_id: sec.id, title: `Page ${p}${p % 7 === 0 ? ' knee brace' : ''}`, content, sort_order: p, attachments: '[]' })),
  );
  return { sections, pages };
}

it('notes figures', () => {
  const big = library(50, 20);
  const docx: number[] = [];
  let size = 0;
  for (let k = 0; k < 5; k++) {
    const t0 = performance.now();
    const numbering = new WordNumbering();
    size = buildDocxPackage(notesSectionsWordml(big.sections, big.pages, numbering), numbering).length;
    docx.push(performance.now() - t0);
  }
  console.log(`[bench] notes .docx of 50 sections × 20 pages: median ${ms(median(docx))} (${(size / 1e6).toFixed(1)} MB; aim < 1000 ms)`);

  const doc = { type: 'doc', content: Array.from({ length: 30 }, (_, n) => (pageDoc(n) as { content: object[] }).content).flat() };
  const editor = new Editor({ extensions: NOTE_EXTENSIONS, content: doc, onUpdate: ({ editor: e }) => void e.getJSON() });
  editor.commands.setTextSelection(editor.state.doc.content.size - 2);
  const keys: number[] = [];
  for (let k = 0; k < 200; k++) {
    const t0 = performance.now();
    editor.commands.insertContent('a');
    keys.push(performance.now() - t0);
  }
  editor.destroy();
  console.log(`[bench] keystroke in a 30-page note (with the saved document read): median ${ms(median(keys))}, worst ${ms(Math.max(...keys))} (aim < 16 ms)`);

  const home = library(100, 20);
  const search: number[] = [];
  const typed = 'knee brace';
  for (let k = 0; k < 20; k++)
    for (let i = 1; i <= typed.length; i++) {
      const t0 = performance.now();
      filterNotes(home.sections, home.pages, typed.slice(0, i));
      search.push(performance.now() - t0);
    }
  console.log(`[bench] home search keystroke over 100 sections × 20 pages (filtering): median ${ms(median(search))} (aim < 16 ms)`);
});
