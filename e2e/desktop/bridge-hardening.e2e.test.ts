// What a hostile page may try through the bridge in the real window, each
// refused form beside its allowed twin: SQL reaching other files or native
// pointers, arguments nested a million levels deep, a FIFO read, a mail link
// with an attachment, and another window's listeners. After every refusal
// the app still answers.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, waitFor, type StubOpener } from '../harness';

const home = makeTempHome();
const db = 'sqlite:hardening.db';
const regular = join(home.dir, 'note.txt');
const fifo = join(home.dir, 'pipe');
let opener: StubOpener;
let app: SelvaneApp;

beforeAll(async () => {
  writeFileSync(regular, 'plain text');
  execFileSync('mkfifo', [fifo]);
  opener = installStubOpener(home, ['mailto']);
  app = await SelvaneApp.launch({ home });
  expect(await app.invoke('plugin:sql|load', { db })).toEqual({ ok: true, value: db });
}, 60000);
afterAll(async () => {
  await app?.close();
  home.remove();
});

async function stillAnswers(): Promise<void> {
  expect(await app.invoke('plugin:app|version')).toEqual({ ok: true, value: '1.0.52' });
}

const execute = (query: string) => app.invoke('plugin:sql|execute', { db, query, values: [] });
const select = (query: string) => app.invoke('plugin:sql|select', { db, query, values: [] });
const refused = { ok: false, error: 'not authorized' };

describe('SQL reaches only the vault file', () => {
  const outside = (name: string) => join(home.dir, name);
  test.each([
    ['ATTACH by path', `ATTACH DATABASE '${outside('by-path.db')}' AS a`, 'by-path.db'],
    ['ATTACH by file: URI', `ATTACH 'file:${outside('by-uri.db')}?mode=rwc' AS u`, 'by-uri.db'],
    ['ATTACH relative', "ATTACH 'relative.db' AS r", 'relative.db'],
    ['VACUUM INTO', `VACUUM INTO '${outside('copy.db')}'`, 'copy.db'],
  ])('%s is refused and writes nothing; a plain query still works', async (_label, query, file) => {
    expect(await execute(query)).toEqual(refused);
    expect(existsSync(outside(file))).toBe(false);
    expect(readdirSync(join(home.dir, '.config'), { recursive: true }).filter((f) => String(f).endsWith(file))).toEqual([]);
    await stillAnswers();
    expect(await select('SELECT 1 AS one')).toEqual({ ok: true, value: [{ one: 1 }] });
  });

  test("the tokenizer's pointer forms are refused; a full-text table with a built-in tokenizer works", async () => {
    const tokenizer = { ok: false, error: 'not authorized to use function: fts3_tokenizer' };
    expect(await select("SELECT fts3_tokenizer('simple') AS p")).toEqual(tokenizer);
    expect(await select("SELECT fts3_tokenizer('evil', x'4141414141414141') AS p")).toEqual(tokenizer);
    const made = await execute('CREATE VIRTUAL TABLE evil_fts USING fts3(x, tokenize=evil)');
    expect(made).toEqual({ ok: false, error: 'unknown tokenizer: evil' });
    await stillAnswers();

    expect((await execute('CREATE VIRTUAL TABLE notes_fts USING fts4(body, tokenize=porter)')).ok).toBe(true);
    expect((await execute("INSERT INTO notes_fts VALUES ('Positioning steps')")).ok).toBe(true);
    expect(await select("SELECT body FROM notes_fts WHERE notes_fts MATCH 'step'")).toEqual({
      ok: true,
      value: [{ body: 'Positioning steps' }],
    });
  });
});

describe('deeply nested arguments', () => {
  // Each body holds DEEP where the nested value goes; `key` is the argument it lands in.
  const cases: { command: string; name: string; key: string; body: string; twin: (a: Posted) => void }[] = [
    {
      command: 'plugin:sql|select', name: 'select', key: 'values',
      body: `{"db":"${db}","query":"SELECT ? AS v","values":[DEEP]}`,
      twin: (a) => expect(a).toEqual({ status: 200, body: [{ v: '['.repeat(100) + ']'.repeat(100) }] }),
    },
    {
      command: 'plugin:event|emit', name: 'emit', key: 'payload',
      body: '{"event":"hardening-deep","payload":DEEP}',
      twin: (a) => expect(a).toEqual({ status: 200, body: null }),
    },
    {
      command: 'plugin:fs|read_text_file', name: 'read_text_file', key: 'options',
      body: `{"path":${JSON.stringify(regular)},"options":{"extra":DEEP}}`,
      twin: (a) => expect(a).toEqual({ status: 200, body: 'plain text' }),
    },
    {
      command: 'call_claude', name: 'call_claude', key: 'request',
      body: '{"request":{"api_key":"k","system":"","messages":DEEP}}',
      // Decoded and sent on: the harness points the AI service at a closed loopback port.
      twin: (a) => {
        expect(a.status).toBe(400);
        expect(String(a.body)).toMatch(/^Request failed: /);
      },
    },
    {
      command: 'plugin:http|fetch', name: 'fetch', key: 'clientConfig',
      body: '{"clientConfig":{"method":"GET","url":"https://example.invalid/","headers":DEEP}}',
      twin: (a) => {
        expect(a.status).toBe(400);
        expect(String(a.body)).not.toMatch(/nested deeper/);
      },
    },
  ];

  type Posted = { status: number; body: unknown };
  const post = (command: string, body: string, depth: number) =>
    app.evaluateAsync<Posted>(
      `const [command, body, depth] = args;
       const deep = '['.repeat(depth) + ']'.repeat(depth);
       const res = await fetch('/__ipc/' + encodeURIComponent(command), {
         method: 'POST', body: body.replace('DEEP', deep), headers: { 'Content-Type': 'application/json' } });
       const text = await res.text();
       return { status: res.status, body: text === '' ? null : JSON.parse(text) };`,
      command,
      body,
      depth,
    );

  test.each(cases.map((c) => [c.command, c] as const))(
    '%s: a million levels are refused and the app answers on; 100 levels work',
    async (_command, c) => {
      expect(await post(c.command, c.body, 1_000_000)).toEqual({
        status: 400,
        body: `invalid args \`${c.key}\` for command \`${c.name}\`: the value is nested deeper than 512 levels`,
      });
      await stillAnswers();
      c.twin(await post(c.command, c.body, 100));
    },
  );
});

describe('special files', () => {
  test('a FIFO is refused at once, naming it; a regular file reads and copies', async () => {
    const prefix = `failed to read file ${fifo}: `;
    expect(await app.invoke('plugin:fs|read_file', { path: fifo })).toEqual({
      ok: false,
      error: `${prefix}${fifo} is not a regular file.`,
    });
    expect(await app.invoke('plugin:fs|copy_file', { fromPath: fifo, toPath: '$APPLOCALDATA/pipe-copy' })).toEqual({
      ok: false,
      error: `failed to copy file ${fifo}: ${fifo} is not a regular file.`,
    });
    await stillAnswers();
    expect(await app.invoke('plugin:fs|read_text_file', { path: regular })).toEqual({ ok: true, value: 'plain text' });
    expect(await app.invoke('plugin:fs|copy_file', { fromPath: regular, toPath: '$APPLOCALDATA/note-copy.txt' })).toEqual({
      ok: true,
      value: null,
    });
  });
});

describe('mail links', () => {
  test('with attach= are refused; with a subject they reach the mail program', async () => {
    const answer = (await app.invoke('plugin:shell|open', { path: 'mailto:a@b.org?attach=/etc/passwd' })) as {
      ok: boolean;
      error: string;
    };
    expect(answer.ok).toBe(false);
    expect(answer.error).toMatch(/^Scoped command argument at position 0 was found, but failed regex validation /);
    expect(await app.invoke('plugin:shell|open', { path: 'mailto:a@b.org?subject=Case%20list' })).toEqual({
      ok: true,
      value: null,
    });
    await waitFor('the mail program', async () => (opener.opened().length > 0 ? true : undefined));
    expect(opener.opened()).toEqual(['mailto:a@b.org?subject=Case%20list']);
  });
});

describe('listeners', () => {
  test("another window's unlisten is refused; the window's own unlisten works", async () => {
    const event = 'hardening-close';
    const id = await app.main.listen(event);
    const appEvent = await app.evaluateAsync<number>(
      `return window.ipcBridge.invoke('plugin:app|register_listener',
         { event: 'back-button', handler: window.ipcBridge.transformCallback(() => {}) });`,
    );
    const label = `yt_${Date.now()}`;
    await app.invoke('plugin:webview|create_webview_window', { options: { label, url: 'index.html', title: 'Video' } });
    const handle = await waitFor('the video window', async () => (await app.otherWindowHandles())[0]);
    const foreign = await app.inWindow(handle, async () => {
      await waitFor('the video page', async () => ((await app.evaluate('return !!window.ipcBridge')) ? true : undefined));
      return {
        unlisten: await app.invoke('plugin:event|unlisten', { event, eventId: id }),
        remove: await app.invoke('plugin:app|remove_listener', { event: 'back-button', id: appEvent }),
      };
    });
    const owned = (n: number) => `event listener ${n} belongs to another window; a window can remove only its own listeners`;
    expect(foreign).toEqual({ unlisten: { ok: false, error: owned(id) }, remove: { ok: false, error: owned(appEvent) } });

    expect(await app.invoke('plugin:event|emit', { event, payload: 'still heard' })).toEqual({ ok: true, value: null });
    await waitFor('the event', async () => ((await app.main.events(event)).length > 0 ? true : undefined));
    expect((await app.main.events(event)).map((e) => e.payload)).toEqual(['still heard']);

    expect(await app.invoke('plugin:event|unlisten', { event, eventId: id })).toEqual({ ok: true, value: null });
    expect(await app.invoke('plugin:app|remove_listener', { event: 'back-button', id: appEvent })).toEqual({
      ok: true,
      value: null,
    });
    expect(await app.invoke('plugin:window|destroy', { label })).toEqual({ ok: true, value: null });
    await stillAnswers();
  });
});
