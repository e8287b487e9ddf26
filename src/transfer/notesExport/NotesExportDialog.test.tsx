// The notes export dialog through the real bridge host: its steps and
// counts, the document it writes, and a failed save shown as an error box
// while the dialog stays open.
import '../../ui/testing/editorDom';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import mammoth from 'mammoth';
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import type { NotePage, NoteSection } from '../../db/types';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { byRole, byText, click, mount, unmountAll } from '../../ui/testing/dom';
import { NotesExportDialog } from './NotesExportDialog';

const bridge = installBridgeHost();
const out = mkdtempSync(join(tmpdir(), 'selvane-export-dialog-'));
afterAll(() => rmSync(out, { recursive: true, force: true }));
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

const section = (id: string, name: string): NoteSection => ({ id, name, sort_order: 10, created_at: '' });
const page = (id: string, sectionId: string, title: string, text: string): NotePage => ({
  id,
  section_id: sectionId,
  title,
  sort_order: 10,
  attachments: '[]',
  content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] }),
});
const sections = [section('s1', 'Knee'), section('s2', 'Hip'), section('s3', 'Empty')];
const pages = [page('p1', 's1', 'Scope', 'knee text'), page('p2', 's1', '', 'second knee'), page('p3', 's2', 'Brace', 'hip text')];
const flush = () => new Promise((r) => setTimeout(r, 0));

// Bounded by the real clock only to fail with the check rather than hang: a
// count of 200 zero-delay turns is spent in a fraction of a second, while a
// busy machine's bridge host may still be writing the file.
const PATIENCE_MS = 30_000;

async function waitFor(check: () => boolean) {
  const giveUpAt = Date.now() + PATIENCE_MS;
  while (!check() && Date.now() < giveUpAt) await flush();
  expect(check()).toBe(true);
}

describe('Export Notes', () => {
  it('counts, steps back and forth, and writes the hand-picked pages with their sections', async () => {
    const onClose = vi.fn();
    mount(<NotesExportDialog sections={sections} pages={pages} onClose={onClose} />);
    expect(byText('What would you like to export?')).toBeTruthy();
    expect(byText('Export all 3 sections and 3 pages as a single Word document.')).toBeTruthy();

    click(byText('Export entire sections'));
    expect(byText('3 of 3 selected')).toBeTruthy();
    expect(byText('2 pages')).toBeTruthy();
    click(byRole('button', 'Deselect All'));
    expect((byRole('button', '↓ Export 0 sections') as HTMLButtonElement).disabled).toBe(true);
    click(byRole('button', '← Back'));

    click(byText('Export specific pages'));
    expect(byText('No pages')).toBeTruthy();
    expect(byText('Untitled')).toBeTruthy();
    click(byText('Brace'));
    expect(byRole('button', 'Deselect section')).toBeTruthy();
    const target = join(out, 'picked.docx');
    await bridge.host.queueDialog(target);
    click(byRole('button', '↓ Export 1 page'));
    await waitFor(() => onClose.mock.calls.length === 1);
    const { value: text } = await mammoth.extractRawText({ buffer: readFileSync(target) });
    expect(text).toContain('Hip');
    expect(text).toContain('hip text');
    expect(text).not.toContain('Knee');
  });

  it('a failed save shows the reason in an error box and keeps the dialog open', async () => {
    const onClose = vi.fn();
    mount(<NotesExportDialog sections={sections} pages={pages} onClose={onClose} />);
    const before = (await bridge.host.dialogs()).length;
    await bridge.host.queueDialog('/proc/no-such-dir/notes.docx');
    await bridge.host.queueDialog('Ok');
    click(byText('↓ Export everything'));
    let boxes: Record<string, unknown>[] = [];
    for (const giveUpAt = Date.now() + PATIENCE_MS; !JSON.stringify(boxes).includes('could not be saved') && Date.now() < giveUpAt; ) {
      await flush();
      boxes = (await bridge.host.dialogs()).slice(before);
    }
    await waitFor(() => document.querySelector('.notes-export-choice.everything strong')?.textContent === '↓ Export everything');
    expect(boxes.map((b) => b.kind ?? b.type)).toContain('error');
    expect(JSON.stringify(boxes)).toContain('could not be saved to /proc/no-such-dir/notes.docx');
    expect(onClose).not.toHaveBeenCalled();
  });
});
