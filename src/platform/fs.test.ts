// The fs and path families through the real bridge host: the scope (reads,
// writes, links, ".."), raw-body writes and the answers' shapes.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { invoke } from './bridge';
import { BaseDirectory } from './commands';
import { installBridgeHost } from './testing/bridgeHost';

const bridge = installBridgeHost();
const home = () => bridge.host.home;
const localData = () => join(home(), '.local', 'share', 'com.selvane.app');
const bytesOf = (b: ArrayBuffer) => Array.from(new Uint8Array(b));

beforeAll(() => {
  mkdirSync(join(home(), 'Documents'), { recursive: true });
  writeFileSync(join(home(), 'Documents', 'paper.txt'), 'in the documents folder');
  mkdirSync(localData(), { recursive: true });
  symlinkSync('/etc/passwd', join(localData(), 'to-passwd'));
  symlinkSync(join(home(), 'Documents'), join(localData(), 'to-documents'));
  symlinkSync('/etc', join(localData(), 'to-etc'));
});

describe('fs scope', () => {
  it.each([
    ['/etc/passwd', undefined],
    ['$HOME/../x', undefined],
    ['$HOME/../../etc/passwd', undefined],
    ['$NOT_A_FOLDER/x', undefined],
    ['relative.txt', undefined],
    ['to-passwd', BaseDirectory.AppLocalData],
    ['to-etc/hostname', BaseDirectory.AppLocalData],
    ['../../../../../etc/passwd', BaseDirectory.AppLocalData],
  ])('reading %s (base %s) is refused', async (path, baseDir) => {
    const options = baseDir === undefined ? undefined : { baseDir };
    await expect(invoke('plugin:fs|read_file', { path, options })).rejects.toBe(`forbidden path: ${path}`);
    await expect(invoke('plugin:fs|exists', { path, options })).rejects.toBe(`forbidden path: ${path}`);
  });

  it('reads a file below the home folder, also through a link in the app folder', async () => {
    expect(await invoke('plugin:fs|read_text_file', { path: join(home(), 'Documents', 'paper.txt') })).toBe('in the documents folder');
    expect(await invoke('plugin:fs|read_text_file', { path: 'to-documents/paper.txt', options: { baseDir: 15 } })).toBe(
      'in the documents folder',
    );
  });

  it('refuses writes, copy targets and removes outside the app folders', async () => {
    const outside = join(home(), 'Documents', 'paper.txt');
    await expect(invoke('plugin:fs|write_text_file', { path: outside, data: 'changed' })).rejects.toBe(`forbidden path: ${outside}`);
    await expect(
      invoke('plugin:fs|write_text_file', { path: 'to-documents/paper.txt', data: 'changed', options: { baseDir: 15 } }),
    ).rejects.toBe('forbidden path: to-documents/paper.txt');
    await expect(invoke('plugin:fs|remove', { path: outside })).rejects.toBe(`forbidden path: ${outside}`);
    await expect(invoke('plugin:fs|mkdir', { path: join(home(), 'Documents', 'new') })).rejects.toBe(
      `forbidden path: ${join(home(), 'Documents', 'new')}`,
    );
    await expect(
      invoke('plugin:fs|copy_file', { fromPath: join(localData(), 'to-documents', 'paper.txt'), toPath: join(home(), 'copy.txt') }),
    ).rejects.toBe(`forbidden path: ${join(home(), 'copy.txt')}`);
    expect(readFileSync(outside, 'utf8')).toBe('in the documents folder');
  });

  it('a path the user picked in a dialog is readable and writable wherever it lies', async () => {
    const picked = join(home(), 'Documents', 'export.txt');
    await expect(invoke('plugin:fs|write_text_file', { path: picked, data: 'x' })).rejects.toBe(`forbidden path: ${picked}`);
    await bridge.host.pickPath(picked);
    await invoke('plugin:fs|write_text_file', { path: picked, data: 'exported' });
    expect(readFileSync(picked, 'utf8')).toBe('exported');
  });

  it('a file chosen in the open dialog is readable outside the home folder, others beside it are not', async () => {
    const stick = mkdtempSync(join(tmpdir(), 'selvane-usb-'));
    try {
      writeFileSync(join(stick, 'scan.pdf'), 'pdf bytes');
      writeFileSync(join(stick, 'other.pdf'), 'other');
      const scan = join(stick, 'scan.pdf');
      await expect(invoke('plugin:fs|read_text_file', { path: scan })).rejects.toBe(`forbidden path: ${scan}`);
      await bridge.host.queueDialog(scan);
      expect(await invoke('plugin:dialog|open', { options: { multiple: false, filters: [{ name: 'PDF', extensions: ['pdf'] }] } })).toBe(scan);
      expect(await invoke('plugin:fs|read_text_file', { path: scan })).toBe('pdf bytes');
      const other = join(stick, 'other.pdf');
      await expect(invoke('plugin:fs|read_text_file', { path: other })).rejects.toBe(`forbidden path: ${other}`);
    } finally {
      rmSync(stick, { recursive: true, force: true });
    }
  });
});

describe('fs commands in the app data folder', () => {
  it('writes raw bytes under a URI-encoded path header and reads them back', async () => {
    await invoke('plugin:fs|mkdir', { path: 'selvane_media', options: { baseDir: 15, recursive: true } });
    const data = Uint8Array.from([0, 1, 2, 250, 255, 10, 13]);
    const name = 'selvane_media/1700000000000_a b%#ü.bin';
    await invoke('plugin:fs|write_file', { path: name, data, options: { baseDir: BaseDirectory.AppLocalData } });
    expect(Array.from(readFileSync(join(localData(), name)))).toEqual(Array.from(data));
    expect(bytesOf(await invoke('plugin:fs|read_file', { path: join(localData(), name) }))).toEqual(Array.from(data));
    expect((await invoke('plugin:fs|stat', { path: name, options: { baseDir: 15 } })).size).toBe(7);
  });

  it('replaces a file, appends, copies, lists, removes', async () => {
    const dir = join(localData(), 'work');
    await invoke('plugin:fs|mkdir', { path: dir, options: { recursive: true } });
    await invoke('plugin:fs|mkdir', { path: dir, options: { recursive: true } });
    const file = join(dir, 'notes.txt');
    await invoke('plugin:fs|write_text_file', { path: file, data: 'first, longer text' });
    await invoke('plugin:fs|write_text_file', { path: file, data: 'second' });
    await invoke('plugin:fs|write_text_file', { path: file, data: '+more', options: { append: true } });
    expect(await invoke('plugin:fs|read_text_file', { path: file })).toBe('second+more');
    await invoke('plugin:fs|copy_file', { fromPath: join(home(), 'Documents', 'paper.txt'), toPath: join(dir, 'copy.txt') });
    expect(readFileSync(join(dir, 'copy.txt'), 'utf8')).toBe('in the documents folder');

    const entries = await invoke('plugin:fs|read_dir', { path: dir });
    expect(entries.map((e) => e.name).sort()).toEqual(['copy.txt', 'notes.txt']);
    const info = await invoke('plugin:fs|stat', { path: file });
    expect(info).toMatchObject({ isFile: true, isDirectory: false, size: 11 });
    expect(Math.abs((info.mtime ?? 0) - Date.now())).toBeLessThan(60_000);

    await expect(invoke('plugin:fs|remove', { path: dir })).rejects.toMatch(/^failed to remove .*work: Directory not empty$/);
    await invoke('plugin:fs|remove', { path: dir, options: { recursive: true } });
    expect(await invoke('plugin:fs|exists', { path: dir })).toBe(false);
    await expect(invoke('plugin:fs|read_file', { path: file })).rejects.toBe(`failed to read file ${file}: No such file or directory`);
  });

  it('refuses malformed calls with the invalid-args text', async () => {
    await expect(invoke('plugin:fs|read_file', {} as never)).rejects.toBe(
      'invalid args `path` for command `read_file`: command read_file missing required key path',
    );
    await expect(bridge.host.invoke('plugin:fs|write_file', { path: 'x' })).rejects.toBe(
      'invalid args `path` for command `write_file`: command write_file expects the content as the raw body with a path header',
    );
  });
});

describe('path', () => {
  // The numbers are the page's own (the shell's public folder numbering), so they stand here as literals.
  it.each([
    [1, 'Music'],
    [2, '.cache'],
    [3, '.config'],
    [4, '.local/share'],
    [5, '.local/share'],
    [6, 'Documents'],
    [7, 'Downloads'],
    [8, 'Pictures'],
    [9, 'Public'],
    [10, 'Videos'],
    [13, '.config/com.selvane.app'],
    [14, '.local/share/com.selvane.app'],
    [15, '.local/share/com.selvane.app'],
    [16, '.cache/com.selvane.app'],
    [17, '.local/share/com.selvane.app/logs'],
    [18, 'Desktop'],
    [19, '.local/bin'],
    [20, '.local/share/fonts'],
    [21, ''],
    [23, 'Templates'],
  ])('folder %i is <home>/%s', async (directory, below) => {
    expect(await invoke('plugin:path|resolve_directory', { directory: directory as BaseDirectory })).toBe(join(home(), below));
  });

  it('answers the temp folder, and refuses folders this system lacks', async () => {
    expect(await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Temp })).toBe('/tmp');
    await expect(invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Runtime })).rejects.toBe(
      'the session has no runtime folder (XDG_RUNTIME_DIR is not set)',
    );
    await expect(invoke('plugin:path|resolve_directory', { directory: 11 as never })).rejects.toBe('unknown base directory 11');
    await expect(invoke('plugin:path|resolve_directory', { directory: 99 as never })).rejects.toBe('unknown base directory 99');
  });

  it.each([
    ['plugin:path|join', { paths: ['/a/b', 'selvane_media', 'x.png'] }, '/a/b/selvane_media/x.png'],
    ['plugin:path|join', { paths: ['/a/', '/abs', 'c'] }, '/abs/c'],
    ['plugin:path|resolve', { paths: ['/a/b', '../c', './d'] }, '/a/c/d'],
    ['plugin:path|normalize', { path: '/a//b/./../c/' }, '/a/c'],
    ['plugin:path|basename', { path: '/a/b/photo.jpeg' }, 'photo.jpeg'],
    ['plugin:path|basename', { path: '/a/b/photo.jpeg', ext: '.jpeg' }, 'photo'],
    ['plugin:path|dirname', { path: '/a/b/photo.jpeg' }, '/a/b'],
    ['plugin:path|extname', { path: '/a/b/archive.tar.gz' }, 'gz'],
    ['plugin:path|is_absolute', { path: '/a' }, true],
    ['plugin:path|is_absolute', { path: 'a/b' }, false],
  ] as const)('%s %j', async (cmd, args, expected) => {
    expect(await bridge.host.invoke(cmd, args)).toBe(expected);
  });

  it.each([
    ['plugin:path|extname', { path: '/a/README' }, 'the path /a/README has no extension'],
    ['plugin:path|dirname', { path: '/' }, 'the path / has no parent folder'],
    ['plugin:path|join', { paths: 'x' }, 'invalid args `paths` for command `join`: invalid type: string "x", expected a sequence'],
    ['plugin:path|join', { paths: ['a', 5] }, 'invalid args `paths` for command `join`: invalid type: integer `5`, expected a string'],
    ['plugin:path|resolve_directory', { directory: '15' }, 'invalid args `directory` for command `resolve_directory`: invalid type: string "15", expected a folder number'],
    ['plugin:path|resolve_directory', {}, 'invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory'],
    ['plugin:fs|read_file', { path: null }, 'invalid args `path` for command `read_file`: invalid type: null, expected a path'],
    ['plugin:fs|stat', { path: '/x', options: { baseDir: true } }, 'invalid args `options` for command `stat`: invalid type: boolean `true`, expected a folder number'],
    ['plugin:fs|exists', { path: '/x', options: [] }, 'invalid args `options` for command `exists`: invalid type: sequence, expected a map'],
  ] as const)('%s %j fails', async (cmd, args, text) => {
    await expect(bridge.host.invoke(cmd, args)).rejects.toBe(text);
  });
});

describe('permission check of the host', () => {
  it.each([
    [{ origin: 'https://www.youtube.com' }, 'plugin:fs|read_file', 'Command plugin:fs|read_file not allowed by ACL'],
    [{ label: 'popup' }, 'plugin:sql|load', 'Command plugin:sql|load not allowed by ACL'],
    [{}, 'plugin:process|exit', 'Command plugin:process|exit not allowed by ACL'],
    [{}, 'plugin:tray|new', 'Command new not found'],
  ])('%j calling %s', async (caller, cmd, text) => {
    await expect(bridge.host.invokeAs(caller, cmd, { path: '/x' })).rejects.toBe(text);
  });
});
