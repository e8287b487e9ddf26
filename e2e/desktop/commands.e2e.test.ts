// Every native command of the page's typed command map (src/platform/commands.ts)
// is answered by the real shell: none is missing from the window's grant or
// from the families the app registers.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { repoRoot, SelvaneApp } from '../harness';

const commandMap = readFileSync(join(repoRoot, 'src', 'platform', 'commands.ts'), 'utf8');
const block = commandMap.slice(commandMap.indexOf('export interface NativeCommands'));
const commands = [...block.slice(0, block.indexOf('\n}')).matchAll(/^\s+'?([\w:|-]+)'?: Cmd</gm)].map((m) => m[1]);

// Arguments that make a command answer without acting (no dialog, no restart,
// no file written): the point is only that something answers.
const harmless: Record<string, unknown> = {
  'plugin:dialog|open': { options: 'not an object' },
  'plugin:dialog|save': { options: 'not an object' },
  'plugin:dialog|message': { message: 5 },
  'plugin:window|destroy': { label: 'no-such-window' },
  'plugin:webview|create_webview_window': { options: 'not an object' },
  'plugin:fs|write_file': { __bytes: [] },
  'plugin:fs|write_text_file': { __bytes: [] },
  'plugin:fs|remove': { path: 'relative' },
  'plugin:fs|copy_file': { fromPath: 'relative', toPath: 'relative' },
  'plugin:fs|mkdir': { path: 'relative' },
  'plugin:shell|open': { path: 'ftp://x' },
  'plugin:updater|download_and_install': { rid: 'none' },
};

let app: SelvaneApp;
beforeAll(async () => {
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
});

test('the command map names the commands the page uses', () => {
  expect(commands).toContain('plugin:sql|select');
  expect(commands).toContain('call_claude');
  expect(commands.length).toBeGreaterThan(50);
});

test('every command the page uses is granted and registered in the desktop window', async () => {
  const missing: string[] = [];
  for (const cmd of commands) {
    if (cmd === 'plugin:process|restart') continue; // would restart the app; the native tests cover it
    const answer = await app.invoke(cmd, harmless[cmd] ?? {});
    if (!answer.ok && /^Command \S+ (not found|not allowed by ACL)$/.test(String(answer.error))) missing.push(`${cmd}: ${String(answer.error)}`);
  }
  expect(missing).toEqual([]);
  expect(app.windows()).toHaveLength(1);
});
