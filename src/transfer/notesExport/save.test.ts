// Where exports go, through the real bridge host: the save dialog answered
// by queued answers, the files on disk, the shell's opener answered here.
import { dom } from '../../ui/testing/jsdomGlobals';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { recordBridgeCalls } from '../../platform/testing/recordingBridge';
import { exportNoteDocx, exportNotePdf, notePrintHtml } from './export';

const bridge = installBridgeHost();
const out = mkdtempSync(join(tmpdir(), 'selvane-export-'));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const calls = recordBridgeCalls();
let clicks: string[];
beforeEach(() => {
  clicks = [];
  // A download is a click on a link with a download name.
  vi.spyOn((dom.window as { HTMLAnchorElement: typeof HTMLAnchorElement }).HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push(this.download);
  });
  URL.createObjectURL = () => 'blob:export';
  URL.revokeObjectURL = () => undefined;
});
afterEach(() => {
  vi.restoreAllMocks();
});

const page = { id: 'p1', title: 'Knee <scope> & "wash"', content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'body' }] }] }) };

describe('saving exports inside the shell', () => {
  it('offers the page title as the file name and writes the chosen path', async () => {
    const target = join(out, 'knee.docx');
    await bridge.host.queueDialog(target);
    expect(await exportNoteDocx(page)).toEqual({ saved: true, leftOut: [] });
    const dialog = calls.find((c) => c.cmd === 'plugin:dialog|save')!;
    expect(dialog.args.options).toMatchObject({ defaultPath: 'Knee_scope_wash_.docx', filters: [{ name: 'Word Document', extensions: ['docx'] }] });
    expect(readFileSync(target).subarray(0, 2).toString()).toBe('PK');
    expect(clicks).toEqual([]);
  });

  it('a cancelled save dialog writes and downloads nothing', async () => {
    const before = readdirSync(out);
    await bridge.host.queueDialog(null);
    expect(await exportNoteDocx(page)).toEqual({ saved: false, leftOut: [] });
    await bridge.host.queueDialog(null);
    expect(await exportNotePdf(page)).toEqual({ saved: false, leftOut: [] });
    expect(readdirSync(out)).toEqual(before);
    expect(calls.filter((c) => c.cmd.startsWith('plugin:fs|') || c.cmd === 'plugin:webview|print_to_pdf')).toEqual([]);
    expect(clicks).toEqual([]);
  });

  it('a failed write rejects with its reason and starts no download', async () => {
    await bridge.host.queueDialog('/proc/no-such-dir/knee.docx');
    await expect(exportNoteDocx(page)).rejects.toThrow(/could not be saved to \/proc\/no-such-dir\/knee\.docx/);
    expect(clicks).toEqual([]);
  });

  it('the PDF goes through the save dialog to the native print, and a failed print rejects naming the path', async () => {
    const target = join(out, 'knee.pdf');
    await bridge.host.queueDialog(target);
    // The bridge host has no window to print in: its refusal is what the page must report.
    await expect(exportNotePdf(page)).rejects.toThrow(`The PDF could not be saved to ${target}: Printing to PDF needs the desktop window`);
    const dialog = calls.find((c) => c.cmd === 'plugin:dialog|save')!;
    expect(dialog.args.options).toMatchObject({ defaultPath: 'Knee_scope_wash_.pdf', filters: [{ name: 'PDF Document', extensions: ['pdf'] }] });
    const print = calls.find((c) => c.cmd === 'plugin:webview|print_to_pdf')!;
    expect(print.args.path).toBe(target);
    expect(print.args.html).toContain('<h1 class="note-title">Knee &lt;scope&gt; &amp; &quot;wash&quot;</h1>');
    expect(print.args.html).toContain('<p>body</p>');
    expect(existsSync(target)).toBe(false);
    expect(calls.filter((c) => c.cmd === 'plugin:shell|open' || c.cmd === 'plugin:fs|write_text_file')).toEqual([]);
  });
});

describe('the printable page', () => {
  it('is an HTML 5 page with a UTF-8 charset, "Untitled" for a page without a title', () => {
    const html = notePrintHtml({ id: 'p', title: '', content: '{}' }, new Date(2026, 0, 2));
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(html).toContain('<meta charset="UTF-8">');
    expect(html).toContain('<h1 class="note-title">Untitled</h1>');
    expect(html).toContain(`Exported ${new Date(2026, 0, 2).toLocaleDateString()}`);
  });
});
