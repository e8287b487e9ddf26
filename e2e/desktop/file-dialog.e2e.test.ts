// Answering the window's native file chooser through the X display: a typed
// path is what the open command answers; Escape answers nothing.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp, type InvokeOutcome } from '../harness';
import { FileDialog } from '../pages';

const folder = `/tmp/selvane-chooser-${process.pid}`;
const file = `${folder}/picked-note.txt`;
let app: SelvaneApp;
beforeAll(async () => {
  mkdirSync(folder, { recursive: true });
  writeFileSync(file, 'picked');
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
  rmSync(folder, { recursive: true, force: true });
});

const open = (): Promise<InvokeOutcome> => app.invoke('plugin:dialog|open', { options: { title: 'Choose a file', multiple: false } });

describe('the native file chooser', () => {
  test('a typed path is chosen', async () => {
    const answer = open();
    const chooser = await FileDialog.waitFor(app);
    await chooser.choose(file);
    expect(await answer).toEqual({ ok: true, value: file });
  });

  test('Escape chooses nothing', async () => {
    const answer = open();
    await (await FileDialog.waitFor(app)).cancel();
    expect(await answer).toEqual({ ok: true, value: null });
  });
});
