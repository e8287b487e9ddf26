// Program actions of the store on real vaults (selvane-bridge-host) and a
// private selvane-cloud: creating, joining and leaving programs between two
// accounts, and copying a procedure with a picture into a program and back.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createInvite, redeemInvite, approveMember, setMemberRole } from '../lib/workspaces';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../lib/testing/localCloud';
import { captureConsole, openPage, type Page } from '../store/testing/page';
import type * as ProgramCopy from './programCopy';

let cloud: LocalCloud;
let page: Page | null = null;
let serial = 0;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(() => cloud?.stop());
afterEach(async () => {
  vi.restoreAllMocks();
  await page?.close();
  page = null;
});

const get = () => page!.store.getState();
/** The copy actions of the open page, loaded with its own store. */
let copy: typeof ProgramCopy;
const account = (label: string) => cloud.signedIn(`${label}-${++serial}-${Date.now()}@example.com`);

async function signedInPage(me: SignedIn) {
  page = await openPage({ cloud });
  copy = await import('./programCopy');
  const out = captureConsole();
  await get().initApp();
  await get().login(me.email, me.password);
  await vi.waitFor(() => expect([page!.db.getCurrentUserId(), get().authUser?.id]).toEqual([me.userId, me.userId]), { timeout: 10_000 });
  return out;
}

/** Queues every row of the open vault and sends the queue, so a later pull does not bring older cloud rows back. */
async function pushAll(userId: string) {
  await get()._pushFullBackfill(userId);
  const { runOutboxTick, getPendingCount } = await import('../lib/outbox');
  for (let i = 0; i < 10 && (await getPendingCount()) > 0; i++) await runOutboxTick();
}

/** A program made by another account's own client (the service adds the owner's membership). */
async function programOf(owner: SignedIn, name: string): Promise<string> {
  const { data, error } = await owner.clients.main.from('workspaces').insert({ name, owner_id: owner.userId }).select('id').single();
  if (error) throw new Error(error.message);
  return String((data as { id: string }).id);
}

describe.skipIf(!hasCloudServer)('programs of the account', () => {
  it('signed out, creating and leaving ask for a sign-in first', async () => {
    page = await openPage({ cloud });
    copy = await import('./programCopy');
    captureConsole();
    await get().initApp();
    await expect(get().createWorkspace({ name: 'Nope' })).rejects.toThrow('Sign in first.');
    await expect(get().leaveWorkspace('x')).rejects.toThrow('Sign in first.');
    await expect(copy.exportMyContributions('x')).rejects.toThrow('Sign in first.');
  });

  it('create one, join another by invite, be approved, open it and leave it from inside', async () => {
    const owner = await account('owner');
    const me = await account('member');
    const spine = await programOf(owner, 'Spine Team');
    const invite = await createInvite(spine, owner.userId, owner.clients.main);
    await signedInPage(me);

    const created = await get().createWorkspace({ name: '  Hand Team ', programName: 'St. Elsewhere' });
    expect(created).toMatchObject({ name: 'Hand Team', program_name: 'St. Elsewhere', owner_id: me.userId });
    expect(get().workspaces.map((w) => [w.name, w.role, w.status])).toEqual([['Hand Team', 'owner', 'active']]);

    expect(await get().joinWorkspaceByInvite('not a link')).toEqual({ ok: false, error: 'invalid_link' });
    const joined = await get().joinWorkspaceByInvite(`http://127.0.0.1/site/join?invite=${invite.token}`);
    expect(joined).toMatchObject({ ok: true, status: 'pending', workspace_id: spine });
    expect(get().workspaces.map((w) => [w.name, w.status])).toEqual([
      ['Hand Team', 'active'],
      // A pending member may not read the program's row yet.
      ['Pending workspace', 'pending'],
    ]);

    await approveMember(spine, me.userId, owner.clients.main);
    await get().loadWorkspaces();
    await get().setActiveScope({ kind: 'workspace', workspaceId: spine, name: 'Spine Team' });
    await vi.waitFor(() => expect(Object.keys(get().workspaceMembers).sort()).toEqual([owner.userId, me.userId].sort()), { timeout: 10_000 });

    const scopes: string[] = [];
    page!.store.subscribe((s, prev) => {
      if (s.activeScope === prev.activeScope) return;
      const [{ n }] = cloud.read<{ n: number }>(`select count(*)::int as n from workspace_members where workspace_id = '${spine}' and user_id = '${me.userId}'`);
      scopes.push(`${s.activeScope}:${n === 1 ? 'member' : 'gone'}`);
    });
    await get().leaveWorkspace(spine);
    // The program's vault was closed while the membership still stood.
    expect(scopes).toEqual(['personal:member']);
    expect(page!.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    expect(cloud.read(`select user_id from workspace_members where workspace_id = '${spine}' and user_id = '${me.userId}'`)).toEqual([]);
    expect(get().workspaces.map((w) => w.name)).toEqual(['Hand Team']);
    expect((await redeemInvite(invite.token, owner.clients.main)).ok).toBe(true);
  });
});

describe.skipIf(!hasCloudServer)('copying between vaults', () => {
  it('publishes a procedure with a picture into a program, records it there, copies it back with fill and replace', async () => {
    const me = await account('pub');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Knee Program' });
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_knee', name: 'Knee' });
    await db.createProcedure({ id: 'pub_tka', subspecialtyId: 'sub_knee', name: 'Pub TKA' });
    await db.createSurgeon({ id: 'dr_pub', name: 'Dr Pub' });
    await db.upsertOverride('pub_tka', 'dr_pub', { setup: 'My setup', draping: 'My draping' });
    const mediaDir = join(page!.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
    mkdirSync(mediaDir, { recursive: true });
    writeFileSync(join(mediaDir, 'knee.png'), 'picture bytes of the knee');
    await db.addMedia({ procedureId: 'pub_tka', filePath: join(mediaDir, 'knee.png'), fileName: 'knee.png', context: 'procedure' });
    await get()._loadScopeData({ silent: true });
    const target = { kind: 'workspace', workspaceId: programId, name: 'Knee Program' };

    await expect(copy.copyProcedureToScope('pub_tka', { kind: 'personal' })).rejects.toThrow('That is the vault you are already in.');
    expect(await copy.publishableSurgeons('pub_tka')).toEqual([{ id: 'dr_pub', name: 'Dr Pub' }]);
    expect(await get().inspectCopyTarget(target, 'Pub TKA')).toMatchObject({ exists: false });

    const result = await copy.copyProcedureToScope('pub_tka', target, ['dr_pub']);
    expect(result).toEqual({ procName: 'Pub TKA', mediaCopied: 1, videosSkipped: 0, surgeonNames: ['Dr Pub'], mediaFailed: 0, target });
    expect([get().activeScope, db.getActiveScope().kind, get().procedures.map((p) => p.name)]).toEqual(['personal', 'personal', ['Pub TKA']]);
    await vi.waitFor(() =>
      expect(cloud.read(`select entity, entity_id, action, detail from workspace_activity where workspace_id = '${programId}'`)).toEqual([
        { entity: 'procedure', entity_id: 'pub_tka', action: 'published', detail: 'Pub TKA (1 file)' },
      ]),
    );
    // Pushed before the switch back: the other members' devices can pull it.
    expect(cloud.read(`select name from ws_procedures where workspace_id = '${programId}' and not deleted`)).toEqual([{ name: 'Pub TKA' }]);
    expect(cloud.read(`select file_name from ws_media where workspace_id = '${programId}' and storage_path like 'ws/%'`)).toEqual([{ file_name: 'knee.png' }]);
    expect(await get().inspectCopyTarget(target, 'pub tka')).toMatchObject({ exists: true, surgeons: ['Dr Pub'], media: ['knee.png'] });

    await db.upsertOverride('pub_tka', 'dr_pub', { setup: 'My newer setup', draping: 'My draping' });
    await pushAll(me.userId);
    const conflicts = await copy.inspectSurgeonConflicts(target, 'pub_tka', 'Pub TKA', ['dr_pub']);
    expect(conflicts.map((c) => [c.name, c.fields, c.photoConflict])).toEqual([['Dr Pub', ['setup'], false]]);

    // In the program: its own setup, then back into my vault.
    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Knee Program' });
    const here = get().procedures.find((p) => p.name === 'Pub TKA')!;
    expect((await db.getMediaForProcedure(here.id)).map((m) => [m.file_name, !!m.storage_path])).toEqual([['knee.png', true]]);
    const drHere = get().surgeons.find((s) => s.name === 'Dr Pub')!;
    // Edited through the store, as a member edits it: the copy saves the open procedure first.
    await get().saveOverrideForSurgeon(drHere.id, { setup: 'Program setup', draping: '' });
    await pushAll(me.userId);
    const personal = { kind: 'personal' };
    await copy.copyProcedureToScope(here.id, personal, null, 'fill');
    expect(get().activeScope).toBe('workspace');
    await get().setActiveScope({ kind: 'personal' });
    expect(await db.getOverride('pub_tka', 'dr_pub')).toMatchObject({ setup: 'My newer setup', draping: 'My draping' });
    expect((await db.getMediaForProcedure('pub_tka')).length).toBe(1);

    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Knee Program' });
    await copy.copyProcedureToScope(here.id, personal, null, 'replace');
    expect(await get().openCopyDestination(personal, 'Pub TKA')).toBe(true);
    expect([get().activeScope, get().selectedProcId]).toEqual(['personal', 'pub_tka']);
    expect(await db.getOverride('pub_tka', 'dr_pub')).toMatchObject({ setup: 'Program setup' });
  });

  it('publishes sections, exports the contributions and counts what was deleted since', async () => {
    const me = await account('exp');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Export Program' });
    const target = { kind: 'workspace', workspaceId: programId, name: 'Export Program' };
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_x', name: 'Hip' });
    await db.createProcedure({ id: 'exp_tha', subspecialtyId: 'sub_x', name: 'Exp THA' });
    await db.createCustomSection({ id: 'cs_exp', name: 'Hip Reading', sectionType: 'evidence' });
    await db.saveCustomSectionContent('cs_exp', { evidence: [], notes: 'Read' });
    await db.createSurgeon({ id: 'dr_exp', name: 'Dr Exp' });
    await db.upsertOverride('exp_tha', 'dr_exp', { setup: 'S' });
    await get()._loadScopeData({ silent: true });

    expect(await copy.exportMyContributions(programId)).toEqual({ bundles: [], exported: 0, missing: 0, items: [] });
    await copy.copyProcedureToScope('exp_tha', target);
    const section = await copy.copyEntityToScope('customSection', 'cs_exp', target, 'fill');
    expect(section).toMatchObject({ procName: 'Hip Reading', mediaCopied: 0, mediaFailed: 0, skippedProcedures: 0, attachmentsSkipped: 0 });
    const surgeon = await copy.copyEntityToScope('surgeon', 'dr_exp', target, 'fill');
    expect(surgeon).toMatchObject({ procName: 'Dr Exp', skippedProcedures: 0 });
    await vi.waitFor(() => expect(cloud.read(`select count(*)::int as n from workspace_activity where workspace_id = '${programId}'`)).toEqual([{ n: 3 }]));

    const all = await copy.exportMyContributions(programId);
    expect([all.exported, all.missing, all.bundles.map((b) => [b.entity, b.label]).sort()]).toEqual([
      3,
      0,
      [
        ['customSection', 'Hip Reading'],
        ['procedure', 'Exp THA'],
        ['surgeon', 'Dr Exp'],
      ],
    ]);
    expect(get().activeScope).toBe('personal');

    // Deleted in the program since publishing: counted as missing.
    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Export Program' });
    await get().deleteCustomSection(get().customSections.find((s) => s.name === 'Hip Reading')!.id);
    const { runOutboxTick, getPendingCount } = await import('../lib/outbox');
    for (let i = 0; i < 10 && (await getPendingCount()) > 0; i++) await runOutboxTick();
    await get().setActiveScope({ kind: 'personal' });
    const after = await copy.exportMyContributions(programId);
    expect([after.exported, after.missing]).toEqual([2, 1]);
  });

  it('refuses an offline program and a destination that does not open, and always comes back', async () => {
    const me = await account('off');
    const out = await signedInPage(me);
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_o', name: 'Foot' });
    await db.createProcedure({ id: 'off_proc', subspecialtyId: 'sub_o', name: 'Off Proc' });
    await get()._loadScopeData({ silent: true });
    page!.setOnline(false);
    await expect(copy.copyProcedureToScope('off_proc', { kind: 'workspace', workspaceId: 'p1', name: 'P' })).rejects.toThrow(
      'This program is offline — reconnect before copying into it.',
    );
    page!.setOnline(true);
    // A program vault that cannot be opened: the switch falls back to the personal vault.
    mkdirSync(join(page!.vaultFolder, 'ws_brokenprog.db'));
    await expect(copy.copyProcedureToScope('off_proc', { kind: 'workspace', workspaceId: 'brokenprog', name: 'B' })).rejects.toThrow(
      'Could not open the destination — nothing was copied.',
    );
    expect([get().activeScope, db.getActiveScope().kind]).toEqual(['personal', 'personal']);
    expect(out.lines('warn').some((l) => l.includes('could not return to origin vault'))).toBe(false);
  });
});

/** Brings another account into the program as an active member (by the owner's own invite and approval). */
async function joinAsMember(owner: SignedIn, member: SignedIn, programId: string) {
  const invite = await createInvite(programId, owner.userId, owner.clients.main);
  expect((await redeemInvite(invite.token, member.clients.main)).ok).toBe(true);
  await approveMember(programId, member.userId, owner.clients.main);
}

const wsRow = (programId: string, table: string, where: string) =>
  cloud.read<Record<string, string>>(`select *, updated_at::text as stamp from ${table} where workspace_id = '${programId}' and ${where}`);

describe.skipIf(!hasCloudServer)('publishing beside colleagues', () => {
  it('a publish sends only the rows it wrote: a colleague’s newer edit of another procedure stays, and the visit is not remembered', async () => {
    const me = await account('rowsA');
    const colleague = await account('rowsB');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Rows Program' });
    await joinAsMember(me, colleague, programId);
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_r', name: 'Knee' });
    await db.createProcedure({ id: 'rows_x', subspecialtyId: 'sub_r', name: 'Rows ACL' });
    await db.createProcedure({ id: 'rows_y', subspecialtyId: 'sub_r', name: 'Rows TKA' });
    await db.upsertSharedContent('rows_x', { overview: 'X first' });
    await db.upsertSharedContent('rows_y', { overview: 'Y mine' });
    await get()._loadScopeData({ silent: true });
    const target = { kind: 'workspace', workspaceId: programId, name: 'Rows Program' };
    await copy.copyProcedureToScope('rows_y', target);
    await copy.copyProcedureToScope('rows_x', target);
    const [y] = wsRow(programId, 'ws_procedures', `name = 'Rows TKA'`);

    // The colleague edits Y through the service, as the app of his device does.
    const edit = await colleague.clients.main
      .from('ws_procedure_shared')
      .update({ overview: 'Y by the colleague', updated_at: new Date().toISOString() })
      .eq('workspace_id', programId)
      .eq('id', y.id)
      .select('id');
    expect(edit.error).toBeNull();
    const before = wsRow(programId, 'ws_procedure_shared', `id = '${y.id}'`)[0];

    await db.upsertSharedContent('rows_x', { overview: 'X second' });
    await copy.copyProcedureToScope('rows_x', target);
    const yAfter = wsRow(programId, 'ws_procedure_shared', `id = '${y.id}'`)[0];
    expect([yAfter.overview, yAfter.stamp]).toEqual(['Y by the colleague', before.stamp]);
    const [x] = wsRow(programId, 'ws_procedures', `name = 'Rows ACL'`);
    expect(wsRow(programId, 'ws_procedure_shared', `id = '${x.id}'`)[0].overview).toBe('X second');
    // Silent visits leave the personal vault as the one to reopen.
    expect(JSON.parse(page!.storage.getItem('dovel_active_scope') ?? '{"kind":"personal"}')).toMatchObject({ kind: 'personal' });
  });

  it('a device that never opened the program sees its procedure in the cloud, and a renamed procedure is a new one there', async () => {
    const owner = await account('peekO');
    const me = await account('peekM');
    const programId = await programOf(owner, 'Peek Program');
    const put = async (table: string, row: Record<string, unknown>) => {
      const { error } = await owner.clients.main.from(table).insert({ workspace_id: programId, ...row });
      expect(error).toBeNull();
    };
    await put('ws_subspecialties', { id: 'sub_pk', name: 'Knee', sort_order: 1 });
    await put('ws_procedures', { id: 'knee_scope', subspecialty_id: 'sub_pk', name: 'Knee Scope', cpt_codes: '[]', sort_order: 0 });
    await put('ws_procedure_shared', { id: 'knee_scope', overview: 'The owner’s scope' });
    await joinAsMember(owner, me, programId);
    await signedInPage(me);
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_mine', name: 'Knee' });
    // Made as "Knee Scope" and renamed since: the id stayed.
    await db.createProcedure({ id: 'knee_scope', subspecialtyId: 'sub_mine', name: 'Knee Arthroscopy' });
    await db.upsertSharedContent('knee_scope', { overview: 'My arthroscopy' });
    await db.createProcedure({ id: 'my_scope', subspecialtyId: 'sub_mine', name: 'Knee Scope' });
    await get()._loadScopeData({ silent: true });
    const target = { kind: 'workspace', workspaceId: programId, name: 'Peek Program' };

    expect(await get().inspectCopyTarget(target, 'knee scope')).toMatchObject({ exists: true, procId: 'knee_scope' });
    expect(await get().inspectCopyTarget(target, 'Knee Arthroscopy')).toMatchObject({ exists: false });

    await copy.copyProcedureToScope('knee_scope', target);
    expect(wsRow(programId, 'ws_procedure_shared', `id = 'knee_scope'`)[0].overview).toBe('The owner’s scope');
    const renamed = wsRow(programId, 'ws_procedures', `name = 'Knee Arthroscopy' and not deleted`);
    expect(renamed.length).toBe(1);
    expect(wsRow(programId, 'ws_procedure_shared', `id = '${renamed[0].id}'`)[0].overview).toBe('My arthroscopy');
    expect(wsRow(programId, 'ws_procedures', `name = 'Knee Scope' and not deleted`).map((r) => r.id)).toEqual(['knee_scope']);

    // Neither the program's vault nor the cloud can be read: refused with a sentence.
    await cloud.setRestStatus(503);
    try {
      await expect(get().inspectCopyTarget(target, 'Something New')).rejects.toThrow(
        'The program’s copy in the cloud could not be checked, so nothing was copied. Reconnect and try again.',
      );
    } finally {
      await cloud.setRestStatus(0);
    }
  });

  it('exporting contributions on a device that never opened the program waits for its pull', async () => {
    const owner = await account('expO');
    const me = await account('expM');
    const programId = await programOf(owner, 'Export Elsewhere');
    await joinAsMember(owner, me, programId);
    // Published from another device of mine: the program's rows and my activity are in the cloud only.
    const c = me.clients.main;
    expect((await c.from('ws_subspecialties').insert({ workspace_id: programId, id: 'sub_el', name: 'Hip', sort_order: 1 })).error).toBeNull();
    const proc = { workspace_id: programId, id: 'el_tha', subspecialty_id: 'sub_el', name: 'Elsewhere THA', cpt_codes: '[]', sort_order: 0 };
    expect((await c.from('ws_procedures').insert(proc)).error).toBeNull();
    const activity = { workspace_id: programId, actor_id: me.userId, entity: 'procedure', entity_id: 'el_tha', action: 'published', detail: 'Elsewhere THA' };
    expect((await c.from('workspace_activity').insert(activity)).error).toBeNull();
    await signedInPage(me);
    await get().loadWorkspaces();

    const out = await copy.exportMyContributions(programId);
    expect([out.exported, out.missing, out.bundles.map((b) => b.label)]).toEqual([1, 0, ['Elsewhere THA']]);
    expect(get().activeScope).toBe('personal');
  });

  it('a file whose upload failed in a program goes up when the program is opened again', async () => {
    const me = await account('retry');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Retry Program' });
    const program = { kind: 'workspace', workspaceId: programId, name: 'Retry Program' };
    await get().setActiveScope(program);
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_rt', name: 'Spine' });
    await db.createProcedure({ id: 'rt_proc', subspecialtyId: 'sub_rt', name: 'Retry Proc' });
    const mediaDir = join(page!.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
    mkdirSync(mediaDir, { recursive: true });
    writeFileSync(join(mediaDir, 'late.png'), 'picture that missed its upload');
    const mediaId = await db.addMedia({ procedureId: 'rt_proc', filePath: join(mediaDir, 'late.png'), fileName: 'late.png', context: 'procedure' });
    await get().setActiveScope({ kind: 'personal' });
    await get().setActiveScope(program);
    await vi.waitFor(async () => expect((await db.getMediaById(mediaId as number))?.storage_path).toMatch(/^ws\//), { timeout: 20_000 });
  });

  it('a surgeon and a custom section published reach the cloud for the other members', async () => {
    const me = await account('entA');
    const colleague = await account('entB');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Entity Program' });
    await joinAsMember(me, colleague, programId);
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_e', name: 'Hip' });
    await db.createProcedure({ id: 'ent_tha', subspecialtyId: 'sub_e', name: 'Ent THA' });
    await db.createSurgeon({ id: 'dr_ent', name: 'Dr Ent' });
    await db.upsertOverride('ent_tha', 'dr_ent', { setup: 'Ent setup' });
    await db.createCustomSection({ id: 'cs_ent', name: 'Ent Reading', sectionType: 'evidence' });
    await db.saveCustomSectionContent('cs_ent', { evidence: [], notes: 'Read this' });
    await get()._loadScopeData({ silent: true });
    const target = { kind: 'workspace', workspaceId: programId, name: 'Entity Program' };
    // The procedure first, bare: the surgeon's preferences then go onto it.
    await db.upsertOverride('ent_tha', 'dr_ent', { setup: '' });
    await copy.copyProcedureToScope('ent_tha', target);
    await db.upsertOverride('ent_tha', 'dr_ent', { setup: 'Ent setup' });
    await copy.copyEntityToScope('surgeon', 'dr_ent', target, 'fill');
    await copy.copyEntityToScope('customSection', 'cs_ent', target, 'fill');

    const seen = async (table: string, column: string, value: string) => {
      const { data, error } = await colleague.clients.main.from(table).select(column).eq('workspace_id', programId).eq(column, value);
      expect(error).toBeNull();
      return (data ?? []).length;
    };
    expect(await seen('ws_surgeons', 'name', 'Dr Ent')).toBe(1);
    expect(await seen('ws_procedure_overrides', 'setup', 'Ent setup')).toBe(1);
    expect(await seen('ws_custom_sections', 'notes', 'Read this')).toBe(1);
  });

  it('a note section published reaches the cloud, and another member’s pull brings its pages and attachment', async () => {
    const me = await account('noteA');
    const colleague = await account('noteB');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Notes Program' });
    await joinAsMember(me, colleague, programId);
    const db = page!.db;
    const mediaDir = join(page!.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
    mkdirSync(mediaDir, { recursive: true });
    writeFileSync(join(mediaDir, 'handover.pdf'), '%PDF-1.4 handover sheet');
    await db.createNoteSection({ id: 'ns_rounds', name: 'Ward Rounds' });
    await db.createNotePage({ id: 'np_day', sectionId: 'ns_rounds', title: 'Day one' });
    const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Check the drains first.' }] }] };
    await db.updateNotePage('np_day', {
      content: doc,
      attachments: [{ id: 'att_1', fileName: 'handover.pdf', uploadedAt: '2026-01-02T03:04:05.000Z', filePath: join(mediaDir, 'handover.pdf') }],
    });
    await get()._loadScopeData({ silent: true });
    const result = await copy.copyEntityToScope('noteSection', 'ns_rounds', { kind: 'workspace', workspaceId: programId, name: 'Notes Program' });
    expect(result).toMatchObject({ procName: 'Ward Rounds', mediaCopied: 1, mediaFailed: 0, attachmentsSkipped: 0 });
    expect(get().activeScope).toBe('personal');

    // In the cloud, for the other members.
    const sections = await colleague.clients.main.from('ws_note_sections').select('id, name').eq('workspace_id', programId).eq('deleted', false);
    expect(sections.data?.map((r) => r.name)).toEqual(['Ward Rounds']);
    const pages = await colleague.clients.main.from('ws_note_pages').select('title').eq('workspace_id', programId).eq('deleted', false);
    expect(pages.data?.map((r) => r.title)).toEqual(['Day one']);

    // The colleague's own device opens the program and pulls it.
    await page!.close();
    page = null;
    await signedInPage(colleague);
    await get().loadWorkspaces();
    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Notes Program' });
    const cdb = page!.db;
    await vi.waitFor(async () => expect((await cdb.getNoteSections()).map((n) => n.name)).toEqual(['Ward Rounds']), { timeout: 20_000 });
    const [section] = await cdb.getNoteSections();
    await vi.waitFor(async () => expect((await cdb.getNotePages(section.id)).map((p) => p.title)).toEqual(['Day one']), { timeout: 20_000 });
    const [pulled] = await cdb.getNotePages(section.id);
    expect(JSON.stringify(pulled.content)).toContain('Check the drains first.');
    const attachments = (await cdb.getNotePageAttachments(pulled.id)) as { fileName: string; storagePath?: string }[];
    expect(attachments.map((a) => a.fileName)).toEqual(['handover.pdf']);
    expect(attachments[0].storagePath).toBeTruthy();
  });

  it('owner, admin and member: a publish again keeps a colleague’s edit, and the member’s second device pulls both', async () => {
    const owner = await account('trioO');
    const admin = await account('trioA');
    const member = await account('trioM');
    const programId = await programOf(owner, 'Trio Program');
    await joinAsMember(owner, admin, programId);
    await setMemberRole(programId, admin.userId, 'admin', owner.clients.main);
    await joinAsMember(owner, member, programId);
    const target = { kind: 'workspace', workspaceId: programId, name: 'Trio Program' };
    const homes = { admin: mkdtempSync(join(tmpdir(), 'selvane-trio-')), member1: mkdtempSync(join(tmpdir(), 'selvane-trio-')), member2: mkdtempSync(join(tmpdir(), 'selvane-trio-')) };
    /** Opens the app in this device's home, signed in as this account. */
    const device = async (who: SignedIn, home: string) => {
      await page?.close();
      page = await openPage({ cloud, home });
      copy = await import('./programCopy');
      captureConsole();
      await get().initApp();
      await get().login(who.email, who.password);
      await vi.waitFor(() => expect([page!.db.getCurrentUserId(), get().authUser?.id]).toEqual([who.userId, who.userId]), { timeout: 10_000 });
    };
    const openProgram = async () => {
      await get().loadWorkspaces();
      await get().setActiveScope(target);
      expect(get().activeScope).toBe('workspace');
    };
    const overviewOf = async (name: string) => {
      const proc = (await page!.db.getProcedures()).find((p) => p.name === name);
      return proc ? ((await page!.db.getSharedContent(proc.id))?.overview ?? null) : null;
    };
    try {
      // The admin publishes X and Y.
      await device(admin, homes.admin);
      await page!.db.createSubspecialty({ id: 'sub_t', name: 'Knee' });
      await page!.db.createProcedure({ id: 'trio_x', subspecialtyId: 'sub_t', name: 'Trio ACL' });
      await page!.db.createProcedure({ id: 'trio_y', subspecialtyId: 'sub_t', name: 'Trio TKA' });
      await page!.db.upsertSharedContent('trio_x', { overview: 'X first' });
      await page!.db.upsertSharedContent('trio_y', { overview: 'Y as published' });
      await get()._loadScopeData({ silent: true });
      await copy.copyProcedureToScope('trio_x', target);
      await copy.copyProcedureToScope('trio_y', target);

      // The member edits Y in the program on his first device.
      await device(member, homes.member1);
      await openProgram();
      await vi.waitFor(async () => expect(await overviewOf('Trio TKA')).toBe('Y as published'), { timeout: 20_000 });
      const y = (await page!.db.getProcedures()).find((p) => p.name === 'Trio TKA')!;
      await get().upsertSharedContentFor(y.id, { overview: 'Y by the member' });
      const { runOutboxTick, getPendingCount } = await import('../lib/outbox');
      for (let i = 0; i < 10 && (await getPendingCount()) > 0; i++) await runOutboxTick();
      expect(await getPendingCount()).toBe(0);
      const edited = wsRow(programId, 'ws_procedure_shared', `id = '${y.id}'`)[0];
      expect(edited.overview).toBe('Y by the member');

      // The admin, on his device whose copy of Y is older, publishes X again.
      await device(admin, homes.admin);
      await page!.db.upsertSharedContent('trio_x', { overview: 'X second' });
      await get()._loadScopeData({ silent: true });
      await copy.copyProcedureToScope('trio_x', target);
      expect(get().activeScope).toBe('personal');
      const [x] = wsRow(programId, 'ws_procedures', `name = 'Trio ACL' and not deleted`);
      expect([wsRow(programId, 'ws_procedure_shared', `id = '${x.id}'`)[0].overview, wsRow(programId, 'ws_procedure_shared', `id = '${y.id}'`)[0].overview]).toEqual([
        'X second',
        'Y by the member',
      ]);
      // Not even sent again: the publish wrote X only.
      expect(wsRow(programId, 'ws_procedure_shared', `id = '${y.id}'`)[0].stamp).toBe(edited.stamp);

      // The member's second device, opening the program for the first time, pulls both.
      await device(member, homes.member2);
      await openProgram();
      await vi.waitFor(async () => expect([await overviewOf('Trio ACL'), await overviewOf('Trio TKA')]).toEqual(['X second', 'Y by the member']), { timeout: 20_000 });
      expect((await page!.db.getProcedures()).map((p) => p.name).sort()).toEqual(['Trio ACL', 'Trio TKA']);
    } finally {
      await page?.close();
      page = null;
      for (const home of Object.values(homes)) rmSync(home, { recursive: true, force: true });
    }
  }, 120_000);

  it('a save fired while a copy has the other vault open writes into neither vault', async () => {
    const me = await account('hold');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Hold Program' });
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_h', name: 'Hand' });
    await db.createProcedure({ id: 'hold_pub', subspecialtyId: 'sub_h', name: 'Hold Pub' });
    await db.createProcedure({ id: 'hold_open', subspecialtyId: 'sub_h', name: 'Hold Open' });
    await db.upsertSharedContent('hold_open', { overview: 'Private page' });
    await get()._loadScopeData({ silent: true });
    await get().setSelectedProc('hold_open');
    await vi.waitFor(() => expect(get()._procedureLoad?.procId).toBe('hold_open'));
    const saves: Promise<void>[] = [];
    const stop = page!.store.subscribe((s, prev) => {
      // Fired at each moment the open vault changes under the screens, with the origin's procedure still loaded.
      if (s.activeScope !== prev.activeScope || s.scopeSwitching !== prev.scopeSwitching) saves.push(get().saveAll());
    });
    try {
      await copy.copyProcedureToScope('hold_pub', { kind: 'workspace', workspaceId: programId, name: 'Hold Program' });
    } finally {
      stop();
    }
    await Promise.all(saves);
    expect(saves.length).toBeGreaterThan(0);
    expect((await db.getSharedContent('hold_open'))?.overview).toBe('Private page');
    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Hold Program' });
    expect(await db.getSharedContent('hold_open')).toBeNull();
    expect(get().procedures.map((p) => p.name)).toEqual(['Hold Pub']);
  });

  it('a destination pull running past the switch wait still ends with the origin open again', async () => {
    const me = await account('slow');
    await signedInPage(me);
    const { id: programId } = await get().createWorkspace({ name: 'Slow Program' });
    const db = page!.db;
    await db.createSubspecialty({ id: 'sub_s', name: 'Foot' });
    await db.createProcedure({ id: 'slow_proc', subspecialtyId: 'sub_s', name: 'Slow Proc' });
    await get()._loadScopeData({ silent: true });
    const realPull = get()._runScopedPull;
    page!.store.setState({
      _runScopedPull: async (accountId, forceRetry) => {
        if (get().activeScope !== 'workspace') return realPull(accountId, forceRetry);
        page!.store.setState({ _scopePullInFlight: true });
        // Longer than a switch waits for a running pull.
        await new Promise((resolve) => setTimeout(resolve, 9_000));
        page!.store.setState({ _scopePullInFlight: false });
      },
    });
    await copy.copyProcedureToScope('slow_proc', { kind: 'workspace', workspaceId: programId, name: 'Slow Program' });
    expect([get().activeScope, db.getActiveScope().kind]).toEqual(['personal', 'personal']);
  }, 30_000);
});
