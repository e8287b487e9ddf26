// The notes screen on a real vault (selvane-bridge-host): what the title
// field and the editor write, when (fake timers), and the editor's own rules
// (outside updates, tab keys, links, word-processor paste).
import '../ui/testing/editorDom';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { Editor } from '@tiptap/core';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { cancelPendingEdits, flushPendingEdits, initialStoreFields, useStore } from '../store';
import { byRole, byText, click, mount, typeInto, unmountAll } from '../ui/testing/dom';
import NotesView from './NotesView';
import { applyLink } from './editor/NoteToolbar';
import { cleanWordHtml, isWordHtml } from './editor/wordHtml';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const get = useStore.getState;
let serial = 0;

const stored = async (id: string) => (await db.getNotePages('s1')).find((p) => p.id === id)!;
const editor = () => (document.querySelector('.ProseMirror') as unknown as { editor: Editor }).editor;
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `acct-notes-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createNoteSection({ id: 's1', name: 'Knee', sortOrder: 10 });
  for (const n of [1, 2]) await db.createNotePage({ id: `p${n}`, sectionId: 's1', title: `Page ${n}`, sortOrder: n * 10 });
  useStore.setState({
    ...initialStoreFields(),
    noteSections: await db.getNoteSections(),
    notePages: await db.getNotePages('s1'),
    selectedNotePageId: 'p1',
  });
});
afterEach(async () => {
  unmountAll();
  // A save an unmounted editor still holds goes to this test's vault, not the next one's.
  await flushPendingEdits();
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('choosing the view', () => {
  it.each([
    ['no sections', { noteSections: [] }, 'No sections yet'],
    ['a stale selected id', { selectedNotePageId: 'gone' }, 'Select a page below to start editing. Right-click to delete.'],
    ['an open page', {}, '← Notes'],
  ])('%s', (_what, fields, text) => {
    useStore.setState(fields);
    mount(<NotesView />);
    expect(byText(text)).toBeTruthy();
  });

  it('"← Notes" returns to the home', () => {
    mount(<NotesView />);
    click(byRole('button', '← Notes'));
    expect(get().selectedNotePageId).toBeNull();
    expect(byText('Notes')).toBeTruthy();
  });
});

describe('saving', () => {
  it('writes a quickly typed title once, 500 ms after the last keystroke', async () => {
    const update = vi.spyOn(get(), 'updateNotePage');
    useStore.setState({ updateNotePage: update });
    mount(<NotesView />);
    const title = byRole('textbox', 'Page title') as HTMLInputElement;
    for (const text of ['W', 'Wa', 'War', 'Ward']) {
      typeInto(title, text);
      await advance(200);
    }
    expect(update).not.toHaveBeenCalled();
    await advance(300);
    expect(update).toHaveBeenCalledTimes(1);
    await vi.waitFor(async () => expect((await stored('p1')).title).toBe('Ward'));
  });

  it('opens "{}" as one empty paragraph and writes the document once, 600 ms after the last change', async () => {
    mount(<NotesView />);
    expect(editor().getJSON().content?.map((n) => [n.type, n.content])).toEqual([['paragraph', undefined]]);
    act(() => void editor().commands.insertContent('Hello'));
    await advance(400);
    act(() => void editor().commands.insertContent(' there'));
    await advance(599);
    expect((await stored('p1')).content).toBe('{}');
    await advance(1);
    await vi.waitFor(async () => expect(JSON.parse((await stored('p1')).content).content[0].content[0].text).toBe('Hello there'));
  });

  it('writes a save still waiting to its own page after another page opens, and flushes held saves at once', async () => {
    mount(<NotesView />);
    act(() => void editor().commands.insertContent('first page'));
    typeInto(byRole('textbox', 'Page title') as HTMLInputElement, 'Renamed');
    act(() => get().selectNotePage('p2'));
    act(() => void editor().commands.insertContent('second page'));
    await act(() => flushPendingEdits());
    expect(JSON.stringify(JSON.parse((await stored('p1')).content))).toContain('first page');
    expect((await stored('p1')).title).toBe('Renamed');
    expect((await stored('p2')).content).toContain('second page');
  });

  // The window closes with the flush: a save that began a moment before must have landed when it ends.
  it.each([
    ['with the page still open', () => undefined],
    ['after the page was left', () => act(() => get().selectNotePage(null))],
  ])('a flush waits for a save whose delay has just ended (%s)', async (_what, afterStart) => {
    let letWrite!: () => void;
    const writing = new Promise<void>((resolve) => (letWrite = resolve));
    const update = get().updateNotePage;
    const started = vi.fn();
    useStore.setState({
      updateNotePage: async (...args) => {
        started();
        await writing;
        return update(...args);
      },
    });
    mount(<NotesView />);
    act(() => void editor().commands.insertContent('last words'));
    await advance(600);
    expect(started).toHaveBeenCalledTimes(1);
    afterStart();
    let flushed = false;
    const flush = flushPendingEdits().then(() => (flushed = true));
    await advance(50);
    expect(flushed).toBe(false);
    letWrite();
    await flush;
    expect((await stored('p1')).content).toContain('last words');
  });
});

describe('the editor', () => {
  const synced = JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'from sync' }] }] });
  const setContent = (content: string) =>
    act(() => useStore.setState((s) => ({ notePages: s.notePages.map((p) => (p.id === 'p1' ? { ...p, content } : p)) })));

  it('takes an outside update before typing, unsaved and not undone, and ignores one after typing', async () => {
    mount(<NotesView />);
    setContent(synced);
    expect(editor().getText()).toBe('from sync');
    act(() => void editor().commands.undo());
    expect(editor().getText()).toBe('from sync');
    await advance(1000);
    expect((await stored('p1')).content).toBe('{}');
    act(() => void editor().commands.insertContent('mine '));
    setContent(JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'later' }] }] }));
    expect(editor().getText()).toContain('from sync');
    expect(editor().getText()).toContain('mine');
    expect(editor().getText()).not.toContain('later');
  });

  it('inserts a tab with Tab inside a list item and removes it with Shift+Tab', () => {
    mount(<NotesView />);
    act(() => void editor().chain().focus().toggleBulletList().insertContent('item').setTextSelection(3).run());
    const key = (shiftKey: boolean) =>
      act(() => void editor().view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true })));
    key(false);
    expect(editor().state.doc.textContent).toBe('\titem');
    expect(editor().getJSON().content?.[0].type).toBe('bulletList');
    key(true);
    expect(editor().state.doc.textContent).toBe('item');
  });

  it.each([
    ['https://example.com/a', 'https://example.com/a'],
    ['javascript:alert(1)', undefined],
  ])('a link to %j', (address, href) => {
    mount(<NotesView />);
    act(() => void editor().chain().insertContent('word').selectAll().run());
    act(() => applyLink(editor(), address));
    expect(editor().getJSON().content?.[0].content?.[0].marks?.[0]?.attrs?.href).toBe(href);
  });
});

describe('the page screen', () => {
  it('reads the attachments when the page opens and stores a changed list at once', async () => {
    const att = { id: 'att_1', fileName: 'op.pdf', uploadedAt: '2026-01-02T00:00:00.000Z', filePath: '' };
    await db.updateNotePage('p1', { attachments: [att] });
    mount(<NotesView />);
    await vi.waitFor(() => expect(byText('Attachments (1)')).toBeTruthy());
    click(byRole('button', 'Remove'));
    await vi.waitFor(() => expect(byText('Attachments')).toBeTruthy());
    await vi.waitFor(async () => expect(await db.getNotePageAttachments('p1')).toEqual([]));
  });

  it('exports the page as the editor and the title field hold it, edits of a moment ago included', async () => {
    const target = join(tmpdir(), `selvane-note-export-${process.pid}-${serial}.docx`);
    try {
      mount(<NotesView />);
      typeInto(byRole('textbox', 'Page title') as HTMLInputElement, 'Ward round');
      act(() => void editor().commands.insertContent('Typed a moment ago'));
      await bridge.host.queueDialog(target);
      click(byRole('button', 'Export'));
      click(byRole('menuitem', 'Export as Word (.docx)'));
      // A stored (uncompressed) package: the document's text is in the file as it is.
      const written = () => (existsSync(target) ? readFileSync(target, 'latin1') : '');
      await vi.waitFor(() => expect(written()).toContain('Typed a moment ago'), { timeout: 10_000 });
      expect(written()).toContain('Ward round');
    } finally {
      rmSync(target, { force: true });
    }
  });

  it('shows a failed export in an error box', async () => {
    const alert = vi.fn();
    (window as unknown as { alert: typeof alert }).alert = alert;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // A browser page: no save dialog, and a download link that cannot be made.
    const bridge = (window as unknown as { ipcBridge?: unknown }).ipcBridge;
    delete (window as unknown as { ipcBridge?: unknown }).ipcBridge;
    const alias = (window as unknown as { ipcBridgeAlias?: unknown }).ipcBridgeAlias;
    delete (window as unknown as { ipcBridgeAlias?: unknown }).ipcBridgeAlias;
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = () => {
      throw new Error('no object URLs here');
    };
    try {
      mount(<NotesView />);
      click(byRole('button', 'Export'));
      click(byRole('menuitem', 'Export as Word (.docx)'));
      await vi.waitFor(() => expect(alert).toHaveBeenCalledWith(expect.stringContaining('no object URLs here')));
      await vi.waitFor(() => expect(byRole('button', 'Export')).toBeTruthy());
    } finally {
      URL.createObjectURL = createObjectURL;
      Object.assign(window, { ipcBridge: bridge, ipcBridgeAlias: alias });
    }
  });

  it('a synced document with a script link shows no address', async () => {
    const content = JSON.stringify({
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: 'click', marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }] }] }],
    });
    await db.updateNotePage('p1', { content });
    useStore.setState({ notePages: await db.getNotePages('s1') });
    mount(<NotesView />);
    const link = document.querySelector('.ProseMirror a');
    expect(link?.getAttribute('href')).toBe('');
  });
});

describe('word-processor HTML', () => {
  it.each([
    ['a Word list', '<html xmlns:o="urn:schemas-microsoft-com:office:office"><body><p class="MsoListParagraph">one</p><p class="MsoListParagraph">two</p></body></html>', ['bulletList']],
    ['a Word table', '<html xmlns:w="urn:schemas-microsoft-com:office:word"><body><table class="MsoTableGrid"><tr><td><p class="MsoNormal">a</p></td><td><p>b</p></td></tr></table></body></html>', ['table']],
    ['plain HTML', '<p>just <b>text</b></p>', ['paragraph']],
  ])('pasting %s', (_what, html, types) => {
    mount(<NotesView />);
    const data = { getData: (t: string) => (t === 'text/html' ? html : ''), items: [], types: ['text/html'], files: [] };
    const event = new Event('paste', { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
    Object.defineProperty(event, 'clipboardData', { value: data });
    act(() => void editor().view.dom.dispatchEvent(event));
    expect(editor().getJSON().content?.map((n) => n.type).filter((t) => t !== 'paragraph' || types.includes('paragraph'))).toEqual(expect.arrayContaining(types));
  });

  it.each([
    ['a Word list paragraph is', '<p class="MsoListParagraph">x</p>', true],
    ['plain HTML is not', '<p>x</p>', false],
  ])('isWordHtml: %s', (_what, html, expected) => expect(isWordHtml(html)).toBe(expected));

  it.each([
    [
      'list paragraphs become one bulleted list',
      '<p class="MsoListParagraph">a</p><p class="MsoListParagraph">b</p>',
      '<ul><li>a</li><li>b</li></ul>',
    ],
    [
      'a paragraph between splits the list',
      '<p class="MsoListParagraph">a</p><p>mid</p><p style="mso-list:l0 level1 lfo1;list-style-type:decimal">b</p>',
      '<ul><li>a</li></ul><p>mid</p><ol><li>b</li></ol>',
    ],
    ['a file:// and a drive picture are dropped', '<p><img src="file:///c/x.png"><img src="C:\\x.png">t</p>', '<p>t</p>'],
    [
      'a web picture keeps src, alt, width and height',
      '<p><img src="https://e.test/x.png" alt="x" width="4" height="5" class="c" v:shapes="s"></p>',
      '<p><img src="https://e.test/x.png" alt="x" width="4" height="5"></p>',
    ],
    ['styled spans become marks', '<p><span style="font-weight:bold">b</span><span style="font-style:italic">i</span></p>', '<p><strong>b</strong><em>i</em></p>'],
    ['an empty bold span goes', '<p>x<span style="font-weight:700"> </span></p>', '<p>x</p>'],
    ['islands and styles go', '<!--[if gte mso 9]><xml>w</xml><![endif]--><style>p{}</style><p lang="en">x</p>', '<p>x</p>'],
  ])('cleanWordHtml: %s', (_what, html, expected) => expect(cleanWordHtml(html)).toBe(expected));
});
