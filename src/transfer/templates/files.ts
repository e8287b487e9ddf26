/**
 * Saving and opening template files: native dialogs inside the desktop
 * shell, a download or a hidden file input in a browser.
 */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { BaseDirectory, type DialogFilter } from '../../platform/commands';
import { suggestedSaveName } from '../../lib/safeName';
import { TEMPLATE_EXTENSION, TEMPLATE_FILTER_NAME, templateFileText } from './format';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

const JSON_FILTER: DialogFilter = { name: 'JSON', extensions: ['json'] };

/** Offers the text as a download; the object link is let go after `revokeMs`. */
function downloadText(text: string, fileName: string, revokeMs: number): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), revokeMs);
}

/** The file name in the account's Downloads folder (the bare name when that folder is unknown). */
async function proposedPath(fileName: string): Promise<string> {
  const folder = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Download }).catch(() => '');
  const name = suggestedSaveName(fileName);
  return folder ? `${folder.replace(/\/+$/, '')}/${name}` : name;
}

/** Asks where to save and writes the JSON there; false when the dialog was cancelled. */
async function saveJsonNative(file: unknown, fileName: string, filters: DialogFilter[]): Promise<boolean> {
  const path = await invoke('plugin:dialog|save', { options: { defaultPath: await proposedPath(fileName), filters } });
  if (!path) return false;
  await invoke('plugin:fs|write_text_file', { path, data: templateFileText(file) });
  return true;
}

/**
 * Saves a template file (".slvt" or ".json"): true when written, false when
 * the user cancelled. A failure rejects with "Could not save file: …".
 */
export async function saveTemplateFile(file: unknown, fileName: string): Promise<boolean> {
  if (!hasNativeBridge()) {
    downloadText(templateFileText(file), fileName, 2000);
    return true;
  }
  try {
    return await saveJsonNative(file, fileName, [{ name: TEMPLATE_FILTER_NAME, extensions: [TEMPLATE_EXTENSION] }, JSON_FILTER]);
  } catch (e) {
    console.error('saveTemplateFile failed:', messageOf(e));
    throw new Error(`Could not save file: ${messageOf(e)}`, { cause: e });
  }
}

/** Saves one of the dialogs' JSON exports; false when the save dialog was cancelled. */
export async function saveJsonExport(file: unknown, fileName: string): Promise<boolean> {
  if (!hasNativeBridge()) {
    downloadText(templateFileText(file), fileName, 1000);
    return true;
  }
  return saveJsonNative(file, fileName, [JSON_FILTER]);
}

/** Lets the user pick files in a browser; resolves with the picked files ([] when none). */
function pickBrowserFiles(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.multiple = multiple;
    input.style.display = 'none';
    input.addEventListener('change', () => {
      resolve(input.files ? [...input.files] : []);
      input.remove();
    });
    input.addEventListener('cancel', () => {
      resolve([]);
      input.remove();
    });
    document.body.appendChild(input);
    input.click();
  });
}

/** The largest template file opened; a bigger one is refused before it is read. */
export const MAX_TEMPLATE_FILE_BYTES = 500 * 1024 * 1024;

/** The picked template files, parsed, and a sentence for each one that could not be used. */
export interface OpenedTemplateFiles {
  files: unknown[];
  problems: string[];
}

const fileLabel = (path: string) => path.split(/[\\/]/).pop() || path;
const tooLarge = (name: string) => `"${name}" is larger than 500 MB and was not opened.`;
const notJson = (name: string) => `"${name}" could not be read as a template file: it is damaged or not a Selvane file.`;

function parseFile(name: string, text: string, problems: string[]): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch (e) {
    console.warn('Failed to read template file:', messageOf(e));
    problems.push(notJson(name));
    return undefined;
  }
}

/**
 * Lets the user pick template files and answers each one parsed, with a
 * sentence for every file that is too large, cannot be read or does not
 * parse (those are left out).
 */
export async function openTemplateFilesWithProblems(): Promise<OpenedTemplateFiles> {
  const problems: string[] = [];
  const files: unknown[] = [];
  if (!hasNativeBridge()) {
    for (const f of await pickBrowserFiles('.slvt,.json', true)) {
      if (f.size > MAX_TEMPLATE_FILE_BYTES) problems.push(tooLarge(f.name));
      else {
        const parsed = parseFile(f.name, await f.text(), problems);
        if (parsed !== undefined) files.push(parsed);
      }
    }
    return { files, problems };
  }
  let answer: string | string[] | null;
  try {
    answer = await invoke('plugin:dialog|open', {
      options: { multiple: true, filters: [{ name: TEMPLATE_FILTER_NAME, extensions: [TEMPLATE_EXTENSION, 'json'] }] },
    });
  } catch (e) {
    console.error('openTemplateFiles failed:', messageOf(e));
    throw new Error(`Could not open file: ${messageOf(e)}`, { cause: e });
  }
  const paths = answer === null ? [] : Array.isArray(answer) ? answer : [answer];
  for (const path of paths) {
    const name = fileLabel(path);
    try {
      const info = await invoke('plugin:fs|stat', { path });
      if (info.size > MAX_TEMPLATE_FILE_BYTES) {
        problems.push(tooLarge(name));
        continue;
      }
      const parsed = parseFile(name, await invoke('plugin:fs|read_text_file', { path }), problems);
      if (parsed !== undefined) files.push(parsed);
    } catch (e) {
      console.warn('Failed to read template file:', messageOf(e));
      problems.push(`"${name}" could not be read: ${messageOf(e)}`);
    }
  }
  return { files, problems };
}

/** Lets the user pick template files and answers each one parsed; unreadable files are left out. */
export async function openTemplateFiles(): Promise<unknown[]> {
  return (await openTemplateFilesWithProblems()).files;
}

/** The text of one picked ".json" file, or null when none was picked. */
export async function pickJsonFileText(): Promise<string | null> {
  if (!hasNativeBridge()) {
    const [file] = await pickBrowserFiles('.json', false);
    return file ? file.text() : null;
  }
  const answer = await invoke('plugin:dialog|open', { options: { multiple: false, filters: [JSON_FILTER] } });
  const path = Array.isArray(answer) ? answer[0] : answer;
  if (!path) return null;
  return invoke('plugin:fs|read_text_file', { path });
}
