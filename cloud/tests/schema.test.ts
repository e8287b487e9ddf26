// The cloud schema on a real PostgreSQL: row-level security, server-side
// stamps, workspace rights, storage paths and change notification, each
// checked through psql as the request roles selvane-cloud uses.
import { createHash, randomBytes } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { applySchema, Database, startCluster } from './schema-harness';

// Below the kernel's range of ephemeral ports (32768-60999 here): a busy run's own client connections take
// ports in that range, and a port one of them holds can't be listened on.
const PORT = 15442;
const DB_NAME = `schema_test_${process.pid}`;

const PERSONAL_TABLES = [
  'sync_subspecialties', 'sync_procedures', 'sync_procedure_shared', 'sync_surgeons', 'sync_surgeon_subspecialties',
  'sync_procedure_overrides', 'sync_procedure_steps', 'sync_implants', 'sync_instruments', 'sync_custom_sections',
  'sync_note_sections', 'sync_note_pages', 'sync_media', 'sync_image_annotations', 'sync_document_annotations',
  'sync_app_preferences', 'sync_or_sessions',
];
const WORKSPACE_TABLES = PERSONAL_TABLES.filter((t) => t !== 'sync_app_preferences' && t !== 'sync_or_sessions').map(
  (t) => t.replace(/^sync_/, 'ws_'),
);

/** Columns of a minimal row for a table, owner column excluded. */
function keyColumns(table: string, id: string): Record<string, string> {
  return table.endsWith('surgeon_subspecialties') ? { surgeon_id: id, subspecialty_id: 'sub_1' } : { id };
}

function insertSql(table: string, owner: Record<string, string>, id: string, extra: Record<string, string> = {}): string {
  const cols = { ...owner, ...keyColumns(table, id), ...extra };
  const names = Object.keys(cols).join(', ');
  const values = Object.values(cols).map((v) => `'${v.replace(/'/g, "''")}'`).join(', ');
  return `insert into public.${table} (${names}) values (${values})`;
}

let db: Database;
let alice: string; // personal-table owner; owner of workspace W
let bob: string; // another account; active member of W
let carol: string; // pending member of W
let dave: string; // no membership at all
let erin: string; // admin of W
let ws: string;

beforeAll(() => {
  const base = startCluster(PORT);
  const admin = new Database(base);
  admin.admin(`drop database if exists ${DB_NAME};`);
  const created = admin.admin(`create database ${DB_NAME};`);
  if (!created.ok) throw new Error(created.message);
  const url = base.replace(/\/postgres$/, `/${DB_NAME}`);
  applySchema(url);
  db = new Database(url);
  alice = db.createUser('Alice@Example.org', 'Alice Ames', 'Attending');
  bob = db.createUser('bob@example.org', 'Bob Burns', 'Resident');
  carol = db.createUser('carol@example.org', 'Carol Chen', 'Fellow');
  dave = db.createUser('dave@example.org', 'Dave Doe');
  erin = db.createUser('erin@example.org', 'Erin Eze', 'PA');

  const made = db.rows(alice, `insert into public.workspaces (name, program_name, owner_id) values ('Knee team', 'General', '${bob}') returning id, owner_id`);
  expect(made.ok, made.message).toBe(true);
  const row = (made.rows as { id: string; owner_id: string }[])[0];
  expect(row.owner_id).toBe(alice);
  ws = row.id;
  // Bob and Erin become active (Erin as admin), Carol stays pending.
  const invite = db.rows(alice, `insert into public.workspace_invites (workspace_id) values ('${ws}') returning token`);
  const token = (invite.rows as { token: string }[])[0].token;
  for (const user of [bob, carol, erin]) {
    expect(db.rows(user, `select public.redeem_workspace_invite('${token}') as r`).ok).toBe(true);
  }
  expect(db.as(alice, `update public.workspace_members set status = 'active' where workspace_id = '${ws}' and user_id in ('${bob}', '${erin}')`).ok).toBe(true);
  expect(db.as(alice, `update public.workspace_members set role = 'admin' where workspace_id = '${ws}' and user_id = '${erin}'`).ok).toBe(true);
}, 120_000);

afterAll(() => {
  // The cluster stays up: other test runs on this machine share its folder and port.
  new Database(db.url.replace(new RegExp(`/${DB_NAME}$`), '/postgres')).admin(`drop database if exists ${DB_NAME} with (force);`);
});

describe('schema application', () => {
  it('records every file once and enables row-level security on every public and storage table', () => {
    applySchema(db.url); // a second start applies nothing
    const names = db.admin(`select jsonb_agg(name order by name) from public.schema_migrations;`).rows as string[];
    expect(names[0]).toBe('001_roles_and_auth.sql');
    expect(new Set(names).size).toBe(names.length);
    const withoutRls = db.admin(`select coalesce(jsonb_agg(c.relname), '[]') from pg_class c join pg_namespace n on n.oid = c.relnamespace
      where c.relkind = 'r' and n.nspname in ('public', 'storage', 'auth') and not c.relrowsecurity and c.relname <> 'schema_migrations';`);
    expect(withoutRls.rows).toEqual([]);
    const tables = db.admin(`select jsonb_agg(relname order by relname) from pg_class c join pg_namespace n on n.oid = c.relnamespace
      where n.nspname = 'public' and c.relkind = 'r' and (relname like 'sync\\_%' or relname like 'ws\\_%');`).rows as string[];
    expect(tables).toEqual([...PERSONAL_TABLES, ...WORKSPACE_TABLES].sort());
  });

  it('keeps auth out of reach of the request roles', () => {
    for (const sql of ['select * from auth.users', 'select * from auth.refresh_tokens',
      `select * from auth.create_user('x@y.z', 'secret-1')`, `select * from auth.password_sign_in('a@b.c', 'x', 'ip')`]) {
      expect(db.as(alice, sql).code, sql).toBe('42501');
    }
  });
});

describe('personal sync tables', () => {
  it.each(PERSONAL_TABLES)('%s: an account reads and writes only its own rows', (table) => {
    expect(db.as(bob, insertSql(table, { user_id: bob }, 'b_row')).ok).toBe(true);
    expect(db.as(alice, insertSql(table, { user_id: alice }, 'a_row')).ok).toBe(true);

    const foreignInsert = db.as(alice, insertSql(table, { user_id: bob }, 'forged'));
    expect(foreignInsert.code).toBe('42501');
    expect(foreignInsert.message).toMatch(/row-level security/);

    const seen = db.rows(alice, `select user_id from public.${table}`).rows as { user_id: string }[];
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.every((r) => r.user_id === alice)).toBe(true);

    // Updates and deletes of another account's rows match nothing; a row cannot be handed over.
    const keyFilter = table.endsWith('surgeon_subspecialties') ? `surgeon_id = 'b_row'` : `id = 'b_row'`;
    expect(db.rows(alice, `update public.${table} set user_id = user_id where ${keyFilter} returning 1`).rows).toEqual([]);
    expect(db.rows(alice, `delete from public.${table} where ${keyFilter} returning 1`).rows).toEqual([]);
    const handOver = db.as(alice, `update public.${table} set user_id = '${bob}' where user_id = '${alice}'`);
    expect(handOver.code).toBe('42501');
    expect(db.rows(bob, `select 1 from public.${table} where ${keyFilter}`).rows).toHaveLength(1);

    // anon holds no table privileges at all.
    expect(db.as(null, `select * from public.${table}`).code).toBe('42501');
  });

  it('stamps updated_at with server time on every write, growing even when the client sends a time', () => {
    const upsert = (name: string) => db.rows(alice, `insert into public.sync_procedures (user_id, id, name, updated_at)
      values ('${alice}', 'proc_stamp', '${name}', '2030-01-01T00:00:00Z')
      on conflict (user_id, id) do update set name = excluded.name, updated_at = excluded.updated_at
      returning updated_at, extract(epoch from now() - updated_at) as age`);
    const stamps: number[] = [];
    for (const name of ['one', 'two', 'three']) {
      const r = upsert(name);
      expect(r.ok, r.message).toBe(true);
      const row = (r.rows as { updated_at: string; age: number }[])[0];
      expect(Math.abs(row.age)).toBeLessThan(5);
      stamps.push(Date.parse(row.updated_at));
    }
    const patch = db.rows(alice, `update public.sync_procedures set updated_at = '1999-01-01', deleted = true
      where id = 'proc_stamp' returning updated_at`);
    stamps.push(Date.parse((patch.rows as { updated_at: string }[])[0].updated_at));
    for (let i = 1; i < stamps.length; i++) expect(stamps[i]).toBeGreaterThanOrEqual(stamps[i - 1]);
    const raw = db.admin(`select jsonb_agg(updated_at order by 1) from public.sync_procedures where id = 'proc_stamp';`);
    expect(raw.ok).toBe(true);
    // A multi-row upsert in one request gets stamps too (the app sends one shared time).
    const many = db.rows(alice, `insert into public.sync_procedure_steps (user_id, id, step_number, updated_at)
      select '${alice}', 'p__s__' || n, n, '2000-01-01' from generate_series(1, 25) n returning updated_at`);
    expect((many.rows as { updated_at: string }[]).every((r) => Date.parse(r.updated_at) > Date.parse('2020-01-01'))).toBe(true);
  });

  // Many statements over two tables: a loaded machine needs more than the default time.
  it('keeps per field the value with the latest edit stamp; a delete is a stamped tombstone', () => {
    const table = ['sync_procedure_overrides', 'ws_procedure_overrides'];
    for (const t of table) {
      const owner = t.startsWith('ws_') ? `workspace_id, '${ws}'` : `user_id, '${alice}'`;
      const [col, val] = owner.split(', ');
      const push = (fields: Record<string, string | boolean>, stamps: Record<string, string> | null) => {
        const row: Record<string, unknown> = { [col]: val.slice(1, -1), id: 'p__s', ...fields };
        if (stamps) row.push_stamps = stamps;
        const cols = Object.keys(row).join(', ');
        const r = db.as(alice, `insert into public.${t} (${cols}) select ${cols} from jsonb_populate_record(null::public.${t}, '${JSON.stringify(row).replace(/'/g, "''")}')
          on conflict (${col}, id) do update set ${Object.keys(row).filter((c) => c !== col && c !== 'id').map((c) => `${c} = excluded.${c}`).join(', ')}`);
        expect(r.ok, r.message).toBe(true);
      };
      const read = () =>
        (db.rows(alice, `select setup, music, draping, deleted, push_stamps from public.${t} where id = 'p__s'`).rows as Record<string, unknown>[])[0];
      const s = (ms: number, node = 'a') => `${String(ms).padStart(13, '0')}:0000:${node}`;
      // Two devices, different fields, arriving in either order: both kept.
      push({ setup: 'supine', music: 'jazz', deleted: false }, { setup: s(10), music: s(10), deleted: s(10) });
      push({ setup: 'lateral', deleted: false }, { setup: s(30, 'b'), deleted: s(30, 'b') });
      push({ music: 'none', setup: 'prone (stale copy)', deleted: false }, { music: s(20, 'c'), deleted: s(20, 'c') });
      expect(read()).toMatchObject({ setup: 'lateral', music: 'none', push_stamps: null });
      // An older edit arriving late is ignored.
      push({ setup: 'supine again', deleted: false }, { setup: s(15), deleted: s(15) });
      expect(read().setup).toBe('lateral');
      // A delete, then a late edit made before it: stays deleted; an edit made after it brings the row back.
      push({ deleted: true }, { deleted: s(40, 'b') });
      push({ draping: 'late', deleted: false }, { draping: s(35), deleted: s(35) });
      expect(read()).toMatchObject({ deleted: true });
      push({ draping: 'after', deleted: false }, { draping: s(50), deleted: s(50) });
      expect(read()).toMatchObject({ deleted: false, draping: 'after', setup: 'lateral' });
      // An older client's whole-record write applies as edits stamped at arrival (now, later than these stamps).
      push({ setup: 'old client', music: 'none', draping: 'after', deleted: false }, null);
      expect(read()).toMatchObject({ setup: 'old client', music: 'none' });
      push({ setup: 'device', deleted: false }, { setup: s(60), deleted: s(60) });
      expect(read().setup).toBe('old client');
      expect(db.as(alice, `update public.${t} set push_stamps = '[1]' where id = 'p__s'`).code).toBe('22023');
      // The workspace tables' own test counts their rows.
      expect(db.admin(`delete from public.${t} where id = 'p__s';`).ok).toBe(true);
    }
  }, 60_000);

  it('orders the stamps of one owner by commit, so a late commit never carries an older time', async () => {
    // The first writer holds its transaction open; the second writes the same
    // account meanwhile and must be stamped after the first one committed.
    const first = db.asAsync(alice, `insert into public.sync_note_sections (user_id, id, name) values ('${alice}', 'ns_slow', 'slow');
      select pg_sleep(1.5)`);
    await new Promise((r) => setTimeout(r, 400));
    const second = await db.asAsync(alice, `insert into public.sync_note_sections (user_id, id, name) values ('${alice}', 'ns_fast', 'fast')`);
    const slow = await first;
    expect(slow.ok && second.ok).toBe(true);
    const gap = db.admin(`select extract(epoch from (select updated_at from public.sync_note_sections where id = 'ns_fast')
      - (select updated_at from public.sync_note_sections where id = 'ns_slow'));`).rows as number;
    expect(gap).toBeGreaterThan(1);
  });
});

describe('profiles', () => {
  it('are made for every account and readable and writable only by their owner', () => {
    const own = db.rows(alice, `select id, name, role from public.profiles`).rows as { id: string; name: string }[];
    expect(own).toEqual([{ id: alice, name: 'Alice Ames', role: 'Attending' }]);
    expect(db.rows(alice, `update public.profiles set name = 'X' where id = '${bob}' returning 1`).rows).toEqual([]);
    expect(db.as(alice, `update public.profiles set id = '${bob}' where id = '${alice}'`).code).toBe('42501');
    const saved = db.rows(alice, `update public.profiles set terms_agreed_at = '2024-01-01T00:00:00Z' where id = '${alice}' returning terms_agreed_at`);
    expect((saved.rows as unknown[]).length).toBe(1);
  });
});

describe('workspace sync tables', () => {
  it.each(WORKSPACE_TABLES)('%s: only active members read and write, and the editor is the caller', (table) => {
    const owner = { workspace_id: ws };
    const written = db.rows(bob, `${insertSql(table, owner, 'w_row', { last_editor_id: dave })} returning last_editor_id`);
    expect(written.ok, written.message).toBe(true);
    expect(written.rows).toEqual([{ last_editor_id: bob }]);
    expect(db.rows(alice, `select 1 from public.${table}`).rows).toHaveLength(1);

    for (const outsider of [carol, dave]) {
      expect(db.rows(outsider, `select * from public.${table}`).rows).toEqual([]);
      expect(db.as(outsider, insertSql(table, owner, 'intruder')).code).toBe('42501');
      expect(db.rows(outsider, `delete from public.${table} returning 1`).rows).toEqual([]);
    }
    if (!table.endsWith('surgeon_subspecialties')) {
      const edit = db.rows(erin, `update public.${table} set deleted = true, last_editor_id = '${alice}', updated_at = '2000-01-01'
        where id = 'w_row' returning last_editor_id, updated_at > now() - interval '5 seconds' as fresh`);
      expect(edit.rows).toEqual([{ last_editor_id: erin, fresh: true }]);
    }
  });
});

describe('workspaces and members', () => {
  const members = (caller: string) =>
    (db.rows(caller, `select user_id, role, status from public.workspace_members where workspace_id = '${ws}' order by user_id`).rows as
      { user_id: string; role: string; status: string }[]);

  it('creates the owner membership and hides the workspace from pending members and outsiders', () => {
    expect(members(alice).find((m) => m.user_id === alice)).toMatchObject({ role: 'owner', status: 'active' });
    expect(db.rows(bob, `select id from public.workspaces`).rows).toEqual([{ id: ws }]);
    expect(db.rows(carol, `select id from public.workspaces`).rows).toEqual([]);
    expect(db.rows(dave, `select id from public.workspaces`).rows).toEqual([]);
    expect(db.as(null, `insert into public.workspaces (name) values ('anon')`).code).toBe('42501');
    expect(db.as(dave, `insert into public.workspaces (name) values ('   ')`).code).toBe('23514');
  });

  it.each([
    { what: 'the owner renames it', by: 'alice', set: `name = 'Knee and hip'`, outcome: 'renamed' },
    { what: 'an admin renames it', by: 'erin', set: `name = 'Joint team'`, outcome: 'renamed' },
    { what: 'a plain member renames it', by: 'bob', set: `name = 'Mine'`, outcome: 'no row' },
    { what: 'a pending member renames it', by: 'carol', set: `name = 'Mine'`, outcome: 'no row' },
    { what: 'an outsider renames it', by: 'dave', set: `name = 'Mine'`, outcome: 'no row' },
    { what: 'an anonymous caller renames it', by: 'anon', set: `name = 'Mine'`, outcome: '42501' },
    { what: 'the owner hands it to someone else', by: 'alice', set: `owner_id = '00000000-0000-0000-0000-000000000000'`, outcome: '42501' },
    { what: 'the owner changes the institution', by: 'alice', set: `program_name = 'Other'`, outcome: '42501' },
    { what: 'the owner blanks the name', by: 'alice', set: `name = '  '`, outcome: '23514' },
  ])('rename: $what → $outcome', ({ by, set, outcome }) => {
    const before = db.admin(`select row_to_json(w) from public.workspaces w where id = '${ws}';`).rows as Record<string, string>;
    const caller = by === 'anon' ? null : ({ alice, bob, carol, dave, erin } as Record<string, string>)[by];
    const r = db.rows(caller, `update public.workspaces set ${set} where id = '${ws}' returning name, owner_id`);
    const after = db.admin(`select row_to_json(w) from public.workspaces w where id = '${ws}';`).rows as Record<string, string>;
    if (outcome === 'renamed') {
      expect(r.ok, r.message).toBe(true);
      const name = /'(.*)'/.exec(set)![1];
      expect(r.rows).toEqual([{ name, owner_id: alice }]);
      expect(after).toMatchObject({ name, owner_id: alice, program_name: 'General', created_at: before.created_at });
      expect(Date.parse(after.updated_at)).toBeGreaterThanOrEqual(Date.parse(before.updated_at));
      return;
    }
    if (outcome === 'no row') {
      expect(r.ok, r.message).toBe(true);
      expect(r.rows).toEqual([]);
    } else {
      expect(r.code).toBe(outcome);
    }
    expect(after).toEqual(before);
  });

  it('shows an account its own memberships, and a manager every membership of the workspace', () => {
    expect(members(bob).map((m) => m.user_id)).toEqual([bob]);
    expect(members(carol)).toEqual([{ user_id: carol, role: 'member', status: 'pending' }]);
    expect(members(dave)).toEqual([]);
    expect(members(erin)).toHaveLength(4);
    expect(members(alice)).toHaveLength(4);
  });

  // Each change runs on a fresh pending member so the cases stay independent.
  const freshPending = (label: string): string => {
    const id = db.createUser(`${label}-${Date.now()}@example.org`, label);
    db.admin(`insert into public.workspace_members (workspace_id, user_id, role, status) values ('${ws}', '${id}', 'member', 'pending');`);
    return id;
  };

  it.each([
    { what: 'a pending member approves itself', by: 'target', sql: `set status = 'active'`, ok: false },
    { what: 'a plain active member approves someone', by: 'bob', sql: `set status = 'active'`, ok: false },
    { what: 'an outsider approves someone', by: 'dave', sql: `set status = 'active'`, ok: false },
    { what: 'the owner approves', by: 'alice', sql: `set status = 'active', joined_at = '2001-01-01'`, ok: true },
    { what: 'an admin approves', by: 'erin', sql: `set status = 'active'`, ok: true },
    { what: 'an admin makes someone owner', by: 'erin', sql: `set role = 'owner'`, ok: false },
    // Role changes are the owner's alone.
    { what: 'an admin makes someone admin', by: 'erin', sql: `set role = 'admin'`, ok: false },
    { what: 'the owner makes someone admin', by: 'alice', sql: `set role = 'admin'`, ok: true },
    { what: 'a member makes itself admin', by: 'target', sql: `set role = 'admin'`, ok: false },
  ])('approve and role change: $what → allowed $ok', ({ by, sql, ok }) => {
    const target = freshPending('target');
    const caller = ({ alice, bob, dave, erin, target } as Record<string, string>)[by];
    const r = db.as(caller, `update public.workspace_members ${sql} where workspace_id = '${ws}' and user_id = '${target}'`);
    expect(r.ok, r.message).toBe(ok);
    if (!ok) expect(r.code).toBe('42501');
    const row = db.admin(`select row_to_json(m) from public.workspace_members m where user_id = '${target}';`).rows as
      { status: string; role: string; joined_at: string | null };
    if (ok && sql.includes('active')) {
      // The join time is the server's, not the client's.
      expect(Date.now() - Date.parse(row.joined_at as string)).toBeLessThan(60_000);
    }
    if (!ok) expect(row).toMatchObject({ status: 'pending', role: 'member' });
  });

  it.each([
    { what: 'the owner removes a member', by: 'alice', whom: 'target', ok: true },
    // Removing an active member is the owner's alone; admins decline requests only.
    { what: 'an admin removes a member', by: 'erin', whom: 'target', ok: false },
    { what: 'a member leaves', by: 'target', whom: 'target', ok: true },
    { what: 'a plain member removes another', by: 'bob', whom: 'target', ok: false },
    { what: 'an admin removes the owner', by: 'erin', whom: 'alice', ok: false },
    { what: 'the owner leaves', by: 'alice', whom: 'alice', ok: false },
    { what: 'a manager removes an account that is not a member', by: 'alice', whom: 'dave', ok: false },
  ])('removal: $what → allowed $ok', ({ by, whom, ok }) => {
    const target = freshPending('target');
    db.admin(`update public.workspace_members set status = 'active' where user_id = '${target}';`);
    const ids = { alice, bob, dave, erin, target } as Record<string, string>;
    const r = db.as(ids[by], `delete from public.workspace_members where workspace_id = '${ws}' and user_id = '${ids[whom]}'`);
    expect(r.ok, r.message).toBe(ok);
    if (!ok) {
      expect(r.code).toBe('42501');
      if (whom !== 'dave') {
        expect(db.admin(`select count(*) from public.workspace_members where user_id = '${ids[whom]}';`).rows).toBe(1);
      }
    }
  });

  it('refuses direct membership inserts: joining goes through an invite', () => {
    expect(db.as(dave, `insert into public.workspace_members (workspace_id, user_id, role, status)
      values ('${ws}', '${dave}', 'owner', 'active')`).code).toBe('42501');
  });

  it('lists members with profile names and clinical roles for active members only', () => {
    const list = (caller: string | null) => db.rows(caller, `select * from public.ws_list_members('${ws}')`);
    const asOwner = list(alice).rows as { user_id: string; status: string; name: string; clinical_role: string }[];
    expect(asOwner.find((m) => m.user_id === bob)).toMatchObject({ name: 'Bob Burns', clinical_role: 'Resident', status: 'active' });
    expect(asOwner.find((m) => m.user_id === carol)?.status).toBe('pending');
    const asMember = list(bob).rows as { user_id: string; status: string }[];
    expect(asMember.every((m) => m.status === 'active')).toBe(true);
    expect(asMember.some((m) => m.user_id === alice)).toBe(true);
    for (const caller of [carol, dave, null]) {
      expect(list(caller).code).toBe('42501');
    }
  });
});

describe('invites', () => {
  it('are created, read and revoked by managers only, with a server-made token, time and creator', () => {
    const made = db.rows(erin, `insert into public.workspace_invites (workspace_id, token, created_by, created_at)
      values ('${ws}', 'aaaa', '${bob}', '2000-01-01') returning token, created_by, created_at > now() - interval '5 seconds' as fresh`);
    expect(made.ok, made.message).toBe(true);
    const invite = (made.rows as { token: string; created_by: string; fresh: boolean }[])[0];
    expect(invite.token).toMatch(/^[0-9a-f]{16,}$/);
    expect(invite).toMatchObject({ created_by: erin, fresh: true });

    for (const caller of [bob, carol, dave]) {
      expect(db.as(caller, `insert into public.workspace_invites (workspace_id) values ('${ws}')`).code).toBe('42501');
      expect(db.rows(caller, `select token from public.workspace_invites`).rows).toEqual([]);
      expect(db.rows(caller, `update public.workspace_invites set revoked = true returning 1`).rows).toEqual([]);
    }
    expect(db.as(alice, `update public.workspace_invites set revoked = false where token = '${invite.token}'`).ok).toBe(true);
    expect(db.as(alice, `update public.workspace_invites set revoked = true where token = '${invite.token}'`).ok).toBe(true);
    expect(db.as(alice, `update public.workspace_invites set revoked = false where token = '${invite.token}'`).code).toBe('42501');
    expect(db.as(alice, `update public.workspace_invites set token = 'abcdefabcdefabcdef' where workspace_id = '${ws}'`).code).toBe('42501');
  });

  it('redeem answers with its error words, makes pending members and keeps existing memberships', () => {
    const token = ((db.rows(alice, `insert into public.workspace_invites (workspace_id) values ('${ws}') returning token`).rows) as
      { token: string }[])[0].token;
    const revoked = ((db.rows(alice, `insert into public.workspace_invites (workspace_id) values ('${ws}') returning token`).rows) as
      { token: string }[])[0].token;
    db.as(alice, `update public.workspace_invites set revoked = true where token = '${revoked}'`);
    const redeem = (caller: string | null, t: string) =>
      (db.rows(caller, `select public.redeem_workspace_invite('${t}') as r`).rows as { r: Record<string, unknown> }[])[0].r;

    expect(redeem(null, token)).toEqual({ ok: false, error: 'not_signed_in' });
    expect(redeem(dave, 'deadbeefdeadbeefdeadbeef')).toEqual({ ok: false, error: 'invalid_or_revoked' });
    expect(redeem(dave, revoked)).toEqual({ ok: false, error: 'invalid_or_revoked' });
    expect(redeem(dave, '')).toEqual({ ok: false, error: 'invalid_or_revoked' });
    expect(redeem(dave, token)).toEqual({ ok: true, status: 'pending', workspace_id: ws });
    expect(redeem(dave, token)).toEqual({ ok: true, status: 'pending', workspace_id: ws });
    expect(redeem(bob, token)).toEqual({ ok: true, status: 'active', workspace_id: ws });
    expect(redeem(alice, ` ${token.toUpperCase()} `)).toEqual({ ok: true, status: 'active', workspace_id: ws });
    const roles = db.admin(`select jsonb_agg(role) from public.workspace_members where workspace_id = '${ws}' and user_id = '${alice}';`);
    expect(roles.rows).toEqual(['owner']);
  });
});

describe('activity', () => {
  it('is written by active members with the caller as actor and the server time', () => {
    const r = db.rows(bob, `insert into public.workspace_activity (workspace_id, actor_id, entity, entity_id, action, detail, at)
      values ('${ws}', '${alice}', 'procedure', 'acl', 'published', 'ACL', '2000-01-01')
      returning actor_id, at > now() - interval '5 seconds' as fresh`);
    expect(r.rows).toEqual([{ actor_id: bob, fresh: true }]);
    expect(db.as(carol, `insert into public.workspace_activity (workspace_id, entity, action) values ('${ws}', 'x', 'y')`).code).toBe('42501');
    expect(db.rows(carol, `select * from public.workspace_activity`).rows).toEqual([]);
    expect((db.rows(erin, `select * from public.workspace_activity`).rows as unknown[]).length).toBeGreaterThan(0);
    expect(db.rows(bob, `delete from public.workspace_activity returning 1`).code).toBe('42501');
  });
});

describe('storage objects', () => {
  it.each([
    { who: 'alice', name: '{alice}/proc_1/gallery/1_a.jpg', ok: true },
    { who: 'alice', name: '{bob}/proc_1/gallery/1_a.jpg', ok: false },
    { who: 'alice', name: '{alice}', ok: false },
    { who: 'alice', name: '{alice}x/evil.jpg', ok: false },
    { who: 'bob', name: 'ws/{ws}/proc_1/gallery/1_b.jpg', ok: true },
    { who: 'carol', name: 'ws/{ws}/proc_1/gallery/1_c.jpg', ok: false },
    { who: 'dave', name: 'ws/{ws}/proc_1/gallery/1_d.jpg', ok: false },
    { who: 'bob', name: 'ws/{ws}', ok: false },
    { who: 'alice', name: '{alice}/../{bob}/x.jpg', ok: false, code: '23514' },
    { who: 'alice', name: '{alice}//x.jpg', ok: false, code: '23514' },
  ])('$who stores $name → allowed $ok', ({ who, name, ok, code }) => {
    const ids = { alice, bob, carol, dave } as Record<string, string>;
    const path = name.replace('{alice}', alice).replace('{bob}', bob).replace('{ws}', ws);
    const r = db.rows(ids[who], `insert into storage.objects (bucket_id, name, owner, metadata)
      values ('brisdel-media', '${path}', '${dave}', '{"size": 3, "mimetype": "image/jpeg"}') returning owner`);
    expect(r.ok, r.message).toBe(ok);
    if (ok) expect(r.rows).toEqual([{ owner: ids[who] }]);
    else expect(r.code).toBe(code ?? '42501');
  });

  it('lets only those who may use a path read, overwrite and remove its object', () => {
    const own = `${alice}/proc_2/gallery/2_a.jpg`;
    const shared = `ws/${ws}/proc_2/gallery/2_w.jpg`;
    expect(db.as(alice, `insert into storage.objects (bucket_id, name) values ('brisdel-media', '${own}')`).ok).toBe(true);
    expect(db.as(bob, `insert into storage.objects (bucket_id, name) values ('brisdel-media', '${shared}')`).ok).toBe(true);
    const upsert = (caller: string, name: string) => db.rows(caller, `insert into storage.objects (bucket_id, name, metadata)
      values ('brisdel-media', '${name}', '{"size": 9}') on conflict (bucket_id, name) do update set metadata = excluded.metadata returning name`);
    expect(upsert(alice, own).rows).toHaveLength(1);
    expect(upsert(erin, shared).rows).toHaveLength(1);
    expect(upsert(bob, own).code).toBe('42501');
    const names = (caller: string) => (db.rows(caller, `select name from storage.objects order by name`).rows as { name: string }[]).map((r) => r.name);
    expect(names(bob)).not.toContain(own);
    expect(names(dave)).toEqual([]);
    expect(names(carol)).toEqual([]);
    expect(db.rows(dave, `delete from storage.objects where name = '${shared}' returning 1`).rows).toEqual([]);
    expect(db.rows(alice, `update storage.objects set name = '${bob}/stolen.jpg' where name = '${own}' returning 1`).code).toBe('42501');
    expect(db.rows(erin, `delete from storage.objects where name = '${shared}' returning 1`).rows).toHaveLength(1);
    expect(db.as(null, `select * from storage.objects`).code).toBe('42501');
  });
});

describe('realtime', () => {
  it('notifies committed writes with the row, and the keys of the old row', () => {
    const { result, payloads } = db.notifications(alice, `
      insert into public.sync_surgeons (user_id, id, name) values ('${alice}', 'dr_rt', 'Doe');
      update public.sync_surgeons set name = 'Roe' where id = 'dr_rt';
      delete from public.sync_surgeons where id = 'dr_rt';
      insert into public.sync_surgeon_subspecialties (user_id, surgeon_id, subspecialty_id) values ('${alice}', 'dr_rt', 'knee')`);
    expect(result.ok, result.message).toBe(true);
    expect(payloads.map((p) => [p.table, p.type])).toEqual([
      ['sync_surgeons', 'INSERT'], ['sync_surgeons', 'UPDATE'], ['sync_surgeons', 'DELETE'], ['sync_surgeon_subspecialties', 'INSERT'],
    ]);
    expect(payloads[0]).toMatchObject({ schema: 'public', record: { user_id: alice, id: 'dr_rt', name: 'Doe', deleted: false }, old_record: {} });
    expect(payloads[1]).toMatchObject({ record: { name: 'Roe' }, old_record: { user_id: alice, id: 'dr_rt' } });
    expect(payloads[2]).toMatchObject({ record: {}, old_record: { user_id: alice, id: 'dr_rt' } });
    expect(payloads[3].record).toEqual({ user_id: alice, surgeon_id: 'dr_rt', subspecialty_id: 'knee' });
    expect(Number.isNaN(Date.parse(payloads[0].commit_timestamp as string))).toBe(false);

    const rolledBack = db.notifications(alice, `insert into public.sync_surgeons (user_id, id) values ('${alice}', 'dr_rb'); rollback`);
    expect(rolledBack.payloads).toEqual([]);
  });

  it('sends only the keys with "truncated" when the row is too large for a notification', () => {
    const big = 'x'.repeat(9000);
    const { payloads } = db.notifications(bob, `insert into public.ws_note_pages (workspace_id, id, content) values ('${ws}', 'np_big', '${big}')`);
    expect(payloads).toHaveLength(1);
    expect(payloads[0]).toMatchObject({ table: 'ws_note_pages', truncated: true, record: { workspace_id: ws, id: 'np_big' } });
    expect(Object.keys(payloads[0].record as object).sort()).toEqual(['id', 'workspace_id']);
  });

  it('authorises channel joins and change delivery by the subscriber\'s claims', () => {
    const now = Math.floor(Date.now() / 1000);
    const claims = (sub: string, exp = now + 600) => JSON.stringify({ sub, role: 'authenticated', exp });
    const ask = (sql: string) => db.admin(`select ${sql};`).rows;
    const cases: [string, boolean][] = [
      [`realtime.can_join('realtime:slvt-sync-${alice}', '${claims(alice)}')`, true],
      [`realtime.can_join('slvt-sync-${alice}', '${claims(alice)}')`, true],
      [`realtime.can_join('realtime:slvt-sync-${alice}', '${claims(bob)}')`, false],
      [`realtime.can_join('realtime:slvt-sync-${alice}', '${claims(alice, now - 10)}')`, false],
      [`realtime.can_join('realtime:slvt-sync-${alice}', '{"sub": "${alice}", "role": "anon", "exp": ${now + 600}}')`, false],
      [`realtime.can_join('realtime:slvt-ws-${ws}', '${claims(bob)}')`, true],
      [`realtime.can_join('realtime:slvt-ws-${ws}', '${claims(carol)}')`, false],
      [`realtime.can_join('realtime:slvt-ws-${ws}', '${claims(dave)}')`, false],
      [`realtime.can_join('realtime:slvt-ws-not-a-uuid', '${claims(bob)}')`, false],
      [`realtime.can_join('realtime:other', '${claims(bob)}')`, false],
      [`realtime.can_read('sync_media', '{"user_id": "${alice}", "id": "1"}', '${claims(alice)}')`, true],
      [`realtime.can_read('sync_media', '{"user_id": "${alice}", "id": "1"}', '${claims(bob)}')`, false],
      [`realtime.can_read('sync_media', '{"user_id": "${alice}", "id": "1"}', '${claims(alice, now - 1)}')`, false],
      [`realtime.can_read('ws_media', '{"workspace_id": "${ws}", "id": "1"}', '${claims(erin)}')`, true],
      [`realtime.can_read('ws_media', '{"workspace_id": "${ws}", "id": "1"}', '${claims(carol)}')`, false],
      [`realtime.can_read('workspace_invites', '{"workspace_id": "${ws}"}', '${claims(alice)}')`, false],
    ];
    for (const [sql, expected] of cases) expect(ask(sql), sql).toBe(expected ? 't' : 'f');
    expect(db.as(alice, `select realtime.can_join('slvt-sync-${alice}', '${claims(alice)}')`).code).toBe('42501');
  });
});

describe('auth helpers', () => {
  const one = (sql: string) => (db.admin(`select row_to_json(t) from (${sql}) t;`).rows ?? null) as Record<string, unknown>;

  it('checks passwords and limits failed sign-ins per account and per address', () => {
    db.createUser('limit@example.org', 'Limit');
    expect(one(`select * from auth.password_sign_in('LIMIT@example.org ', 'password-1', '10.0.0.1')`)).toMatchObject({ outcome: 'ok' });
    expect(one(`select * from auth.password_sign_in('nobody@example.org', 'password-1', '10.0.0.1')`).outcome).toBe('invalid_credentials');
    for (let i = 0; i < 10; i++) {
      expect(one(`select * from auth.password_sign_in('limit@example.org', 'wrong', '10.0.0.${i + 2}')`).outcome).toBe('invalid_credentials');
    }
    // The right password is refused too while the account is limited.
    const limited = one(`select * from auth.password_sign_in('limit@example.org', 'password-1', '10.0.0.99')`);
    expect(limited.outcome).toBe('rate_limited');
    expect(limited.retry_after as number).toBeGreaterThan(800);
    expect(one(`select * from auth.password_sign_in('alice@example.org', 'password-1', '10.0.0.99')`).outcome).toBe('ok');
    // Per address: 30 failures from one address block every account from it.
    db.admin(`insert into auth.sign_in_attempts (email, address, succeeded) select 'x' || n || '@example.org', '10.9.9.9', false from generate_series(1, 30) n;`);
    expect(one(`select * from auth.password_sign_in('bob@example.org', 'password-1', '10.9.9.9')`).outcome).toBe('rate_limited');
    expect(one(`select * from auth.password_sign_in('bob@example.org', 'password-1', '10.9.9.8')`).outcome).toBe('ok');
    expect(db.admin(`select count(*) from auth.users where encrypted_password like '$2a$10$%';`).rows).toBeGreaterThan(0);
  });

  // Some twenty statements, each its own psql run: a loaded machine needs more than the default time.
  it('rotates refresh tokens and ends the session when a used one comes back', () => {
    const first = one(`select * from auth.create_session('${bob}', 'test', '127.0.0.1')`) as { session_id: string; refresh_token: string };
    expect(db.admin(`select count(*) from auth.refresh_tokens where token = '${first.refresh_token}';`).rows).toBe(0);
    const second = one(`select * from auth.rotate_refresh_token('${first.refresh_token}')`) as { session_id: string; refresh_token: string; user_id: string };
    expect(second).toMatchObject({ user_id: bob, session_id: first.session_id });
    const third = one(`select * from auth.rotate_refresh_token('${second.refresh_token}')`) as { refresh_token: string };
    expect(third.refresh_token).toMatch(/^[0-9a-f]{64}$/);
    expect(one(`select * from auth.rotate_refresh_token('${first.refresh_token}')`)).toBeNull();
    expect(one(`select * from auth.rotate_refresh_token('${third.refresh_token}')`)).toBeNull();
    expect(db.admin(`select count(*) from auth.sessions where id = '${first.session_id}';`).rows).toBe(0);

    // refresh_session says why: a traded token ends the session and is "already_used" —
    // except within 10 s of its trade while its successor is unused (a lost answer, sent again).
    type Refresh = { outcome: string; refresh_token: string; session_id: string };
    const refresh = (token: string) => one(`select * from auth.refresh_session('${token}')`) as Refresh;
    const age = (token: string, seconds: number) =>
      db.admin(`update auth.refresh_tokens set updated_at = now() - interval '${seconds} seconds' where token = private.sha256_hex('${token}');`);
    const start = one(`select * from auth.create_session('${bob}', 'test', '127.0.0.1')`) as { refresh_token: string; session_id: string };
    const next = refresh(start.refresh_token);
    expect(next).toMatchObject({ outcome: 'ok', user_id: bob, session_id: start.session_id });
    age(start.refresh_token, 9);
    const again = refresh(start.refresh_token);
    expect(again).toMatchObject({ outcome: 'ok', user_id: bob, session_id: start.session_id });
    expect(again.refresh_token).not.toBe(next.refresh_token);
    expect(refresh(again.refresh_token).outcome).toBe('ok');
    age(start.refresh_token, 11);
    expect(refresh(start.refresh_token).outcome).toBe('already_used');
    expect(refresh(next.refresh_token).outcome).toBe('not_found');
    expect(refresh('no-such-token').outcome).toBe('not_found');

    // Within the interval, but the successor was traded already: the session ends.
    const other = one(`select * from auth.create_session('${bob}', 'test', '127.0.0.1')`) as { refresh_token: string; session_id: string };
    const second2 = refresh(other.refresh_token);
    expect(refresh(second2.refresh_token).outcome).toBe('ok');
    expect(refresh(other.refresh_token).outcome).toBe('already_used');
    expect(db.admin(`select count(*) from auth.sessions where id = '${other.session_id}';`).rows).toBe(0);
  }, 60_000);

  it('exchanges a code only once and only with its verifier', () => {
    // The client's S256 challenge: base64url of the verifier's SHA-256, unpadded.
    const verifier = randomBytes(32).toString('base64url');
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    const flow = () => {
      const id = db.admin(`select auth.start_flow('test', '${challenge}', 's256', 'selvane://auth/callback');`).rows as string;
      return db.admin(`select auth.complete_flow('${id}', '${carol}');`).rows as string;
    };
    const code = flow();
    expect(one(`select * from auth.exchange_flow('${code}', 'wrong-verifier')`)).toBeNull();
    expect(one(`select * from auth.exchange_flow('${code}', '${verifier}')`)).toBeNull(); // spent by the wrong try
    const good = flow();
    expect(one(`select * from auth.exchange_flow('${good}', '${verifier}')`)).toMatchObject({ user_id: carol, provider_type: 'test' });
    expect(one(`select * from auth.exchange_flow('${good}', '${verifier}')`)).toBeNull();
  });

  it('spends a recovery token once', () => {
    const token = db.admin(`select auth.create_recovery_token('Dave@example.org');`).rows as string;
    expect(db.admin(`select auth.consume_recovery_token('${token}');`).rows).toBe(dave);
    expect(db.admin(`select auth.consume_recovery_token('${token}') is null;`).rows).toBe('t');
    expect(db.admin(`select auth.create_recovery_token('nobody@example.org') is null;`).rows).toBe('t');
  });

  it('refuses a taken e-mail and a short password with clear messages', () => {
    const taken = db.admin(`select auth.create_user('ALICE@example.org', 'password-2');`);
    expect([taken.code, taken.message]).toEqual(['23505', 'User already registered']);
    const short = db.admin(`select auth.create_user('new@example.org', '12345');`);
    expect([short.code, short.message]).toEqual(['22023', 'Password should be at least 6 characters.']);
  });
});
