// The sql family through the real bridge host: shapes of answers, bound
// values, transactions and the database-name rule.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { invoke } from './bridge';
import type { DbName } from './commands';
import { installBridgeHost } from './testing/bridgeHost';

const bridge = installBridgeHost();
const db: DbName = 'sqlite:sql_test.db';

async function fresh(table: string, columns: string) {
  await invoke('plugin:sql|load', { db });
  await invoke('plugin:sql|execute', { db, query: `DROP TABLE IF EXISTS ${table}` });
  await invoke('plugin:sql|execute', { db, query: `CREATE TABLE ${table} (${columns})` });
}

describe('sql|load', () => {
  it('creates the file in the configuration folder and answers the name', async () => {
    expect(await invoke('plugin:sql|load', { db })).toBe(db);
    expect(existsSync(join(bridge.host.home, '.config', 'com.selvane.app', 'sql_test.db'))).toBe(true);
  });

  const refusal = (name: string) =>
    `invalid database name ${name}: expected "sqlite:" and a file name of letters, digits, "_", "." and "-"`;
  it.each(['sqlite:../escape.db', 'sqlite:a/b.db', 'sqlite:/tmp/x.db', 'x.db', 'sqlite:', 'sqlite:..', 'sqlite:a b.db', 'sqlite:.'])(
    'refuses %s',
    async (name) => {
      await expect(invoke('plugin:sql|load', { db: name as DbName })).rejects.toBe(refusal(name));
    },
  );

  it('keeps the open connection when loaded again, so a running transaction survives', async () => {
    await fresh('keep', 'v INTEGER');
    await invoke('plugin:sql|execute', { db, query: 'BEGIN' });
    await invoke('plugin:sql|execute', { db, query: 'INSERT INTO keep VALUES (1)' });
    await invoke('plugin:sql|load', { db });
    await invoke('plugin:sql|execute', { db, query: 'COMMIT' });
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT v FROM keep' })).toEqual([{ v: 1 }]);
  });
});

describe('sql|select and sql|execute', () => {
  it.each([
    ['select', 'plugin:sql|select'],
    ['execute', 'plugin:sql|execute'],
  ] as const)('%s on a database that is not loaded', async (_name, cmd) => {
    await expect(invoke(cmd, { db: 'sqlite:never_loaded.db', query: 'SELECT 1' })).rejects.toBe(
      'database sqlite:never_loaded.db not loaded',
    );
  });

  it('answers [rows affected, last insert id] and rows keyed by column with every type', async () => {
    await fresh('shapes', 'id INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, b BLOB, n TEXT, flag INTEGER');
    expect(
      await invoke('plugin:sql|execute', {
        db,
        query: "INSERT INTO shapes (i, r, t, b, n, flag) VALUES (?, ?, ?, x'00ff10', ?, ?)",
        values: [42, 2.5, 'héllo "x"', null, true],
      }),
    ).toEqual([1, 1]);
    expect(
      await invoke('plugin:sql|execute', { db, query: 'INSERT INTO shapes (flag) VALUES (?), (?)', values: [false, true] }),
    ).toEqual([2, 3]);
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT * FROM shapes WHERE id = 1' })).toEqual([
      { id: 1, i: 42, r: 2.5, t: 'héllo "x"', b: [0, 255, 16], n: null, flag: 1 },
    ]);
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT flag FROM shapes ORDER BY id' })).toEqual([
      { flag: 1 },
      { flag: 0 },
      { flag: 1 },
    ]);
    expect(await invoke('plugin:sql|execute', { db, query: 'UPDATE shapes SET i = 0' })).toEqual([3, 3]);
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT * FROM shapes WHERE id > 99' })).toEqual([]);
  });

  it('binds "$N" by number and "?" by position', async () => {
    const rows = await invoke('plugin:sql|select', { db, query: 'SELECT $2 AS a, $1 AS b, $2 AS c', values: ['one', 'two'] });
    expect(rows).toEqual([{ a: 'two', b: 'one', c: 'two' }]);
  });

  it.each([
    ['SELECT ?, ?', [1], 'the query takes 2 bound values but 1 were given'],
    ['SELECT ?', [1, 2], 'the query takes 1 bound value but 2 were given'],
    ['SELECT * FROM missing_table', [], 'no such table: missing_table'],
    ['SELEC 1', [], 'near "SELEC": syntax error'],
    ['SELECT ?; SELECT 2', [1], 'a query with bound values must be a single statement'],
    [5, [], 'invalid args `query` for command `select`: invalid type: integer `5`, expected a string'],
    ['SELECT 1', 'x', 'invalid args `values` for command `select`: invalid type: string "x", expected a sequence'],
  ])('%s with %j fails with a clear text', async (query, values, text) => {
    // Some rows send what the typed client would not: the native side checks it all the same.
    await expect(invoke('plugin:sql|select', { db, query, values } as never)).rejects.toBe(text);
  });

  it("takes the vault's own journal pragmas", async () => {
    await invoke('plugin:sql|execute', { db, query: 'PRAGMA journal_mode = WAL;' });
    await invoke('plugin:sql|execute', { db, query: 'PRAGMA synchronous = NORMAL;' });
    expect(await invoke('plugin:sql|select', { db, query: 'PRAGMA journal_mode' })).toEqual([{ journal_mode: 'wal' }]);
  });

  it('enforces foreign keys', async () => {
    await invoke('plugin:sql|execute', { db, query: 'DROP TABLE IF EXISTS child' });
    await fresh('parent', 'id TEXT PRIMARY KEY');
    await invoke('plugin:sql|execute', { db, query: 'CREATE TABLE child (pid TEXT REFERENCES parent(id))' });
    await expect(invoke('plugin:sql|execute', { db, query: "INSERT INTO child VALUES ('none')" })).rejects.toBe(
      'FOREIGN KEY constraint failed',
    );
  });

  it('rolls back a three-statement transaction whose second statement fails', async () => {
    await fresh('tx', 'id INTEGER PRIMARY KEY, v TEXT UNIQUE');
    await invoke('plugin:sql|execute', { db, query: 'BEGIN' });
    await invoke('plugin:sql|execute', { db, query: "INSERT INTO tx (v) VALUES ('a')" });
    await expect(invoke('plugin:sql|execute', { db, query: "INSERT INTO tx (v) VALUES ('a')" })).rejects.toBe(
      'UNIQUE constraint failed: tx.v',
    );
    await invoke('plugin:sql|execute', { db, query: 'ROLLBACK' });
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT COUNT(*) AS n FROM tx' })).toEqual([{ n: 0 }]);
  });

  it('runs calls sent at once in order on one connection', async () => {
    await fresh('ordered', 'id INTEGER PRIMARY KEY, v INTEGER');
    const calls = [invoke('plugin:sql|execute', { db, query: 'BEGIN' })];
    for (let i = 0; i < 50; i++) calls.push(invoke('plugin:sql|execute', { db, query: 'INSERT INTO ordered (v) VALUES (?)', values: [i] }));
    calls.push(invoke('plugin:sql|execute', { db, query: 'COMMIT' }));
    const answers = await Promise.all(calls);
    expect(answers.slice(1, 51).map((a) => a[1])).toEqual(Array.from({ length: 50 }, (_, i) => i + 1));
    const rows = await invoke('plugin:sql|select', { db, query: 'SELECT v FROM ordered ORDER BY id' });
    expect(rows.map((r) => r.v)).toEqual(Array.from({ length: 50 }, (_, i) => i));
  });
});

describe('sql|close', () => {
  it('closes a database, which must then be loaded again; its data stays', async () => {
    const other: DbName = 'sqlite:close_test.db';
    await invoke('plugin:sql|load', { db: other });
    await invoke('plugin:sql|execute', { db: other, query: 'CREATE TABLE IF NOT EXISTS kept (v)' });
    await invoke('plugin:sql|execute', { db: other, query: 'INSERT INTO kept VALUES (7)' });
    expect(await invoke('plugin:sql|close', { db: other })).toBe(true);
    await expect(invoke('plugin:sql|select', { db: other, query: 'SELECT 1' })).rejects.toBe('database sqlite:close_test.db not loaded');
    await expect(invoke('plugin:sql|close', { db: other })).rejects.toBe('database sqlite:close_test.db not loaded');
    await invoke('plugin:sql|load', { db: other });
    expect(await invoke('plugin:sql|select', { db: other, query: 'SELECT v FROM kept' })).toEqual([{ v: 7 }]);
  });
});

describe('sql|execute_all', () => {
  const run = (items: { query: string; values?: (string | number)[]; required?: boolean }[]) =>
    invoke('plugin:sql|execute_all', { db, items });
  const rows = () => invoke('plugin:sql|select', { db, query: 'SELECT v FROM batch ORDER BY v' });

  it('runs each item whole or not at all, skips a failing one with its error, and commits the rest', async () => {
    await fresh('batch', 'v INTEGER UNIQUE');
    expect(
      await run([
        { query: 'INSERT INTO batch VALUES (?)', values: [1] },
        // A failing statement undoes its whole item.
        { query: 'INSERT INTO batch VALUES (2); INSERT INTO batch VALUES (1);' },
        { query: 'INSERT INTO missing VALUES (3)' },
        // No item may end or open the run's transaction.
        { query: 'COMMIT' },
        { query: 'SAVEPOINT x' },
        { query: 'INSERT INTO batch VALUES (4)', required: true },
      ]),
    ).toEqual([null, 'UNIQUE constraint failed: batch.v', 'no such table: missing', 'not authorized', 'not authorized', null]);
    expect(await rows()).toEqual([{ v: 1 }, { v: 4 }]);
  });

  it.each([
    ['a required item fails', [{ query: 'INSERT INTO batch VALUES (5)' }, { query: 'INSERT INTO missing VALUES (6)', required: true }], 'no such table: missing'],
    ['an item has no query text', [{ query: 'INSERT INTO batch VALUES (5)' }, { values: [] }], 'each item of a run must be an object with a query text'],
  ])('keeps nothing when %s', async (_case, items, error) => {
    await fresh('batch', 'v INTEGER UNIQUE');
    await expect(run(items as { query: string }[])).rejects.toBe(error);
    expect(await rows()).toEqual([]);
    // The connection is out of any transaction again.
    await invoke('plugin:sql|execute', { db, query: 'BEGIN' });
    await invoke('plugin:sql|execute', { db, query: 'COMMIT' });
  });

  it('refuses to start inside a transaction of the page, which goes on', async () => {
    await fresh('batch', 'v INTEGER UNIQUE');
    await invoke('plugin:sql|execute', { db, query: 'BEGIN' });
    await invoke('plugin:sql|execute', { db, query: 'INSERT INTO batch VALUES (7)' });
    await expect(run([{ query: 'INSERT INTO batch VALUES (8)' }])).rejects.toBe('cannot start a transaction within a transaction');
    await invoke('plugin:sql|execute', { db, query: 'COMMIT' });
    expect(await rows()).toEqual([{ v: 7 }]);
  });
});
