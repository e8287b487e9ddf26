// @vitest-environment jsdom
// The workspace switcher, the publish dialog and the program manager with the
// store's program actions and the copy actions replaced by recorders (the
// actions themselves run against the real vault and cloud in
// src/transfer/programs.cloud.test.ts).
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type * as WorkspacesModule from '../../lib/workspaces';
import type { InviteUse, WorkspaceSummary } from '../../lib/workspaces';
import type * as ProgramCopyModule from '../../transfer/programCopy';
import type { CopyResult, SurgeonConflict } from '../../transfer/programCopy';
import { allByRole, byRole, byText, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { publishMenuItems } from '../sidebar/publishMenu';
import { copyTargets } from './copyTargets';
import { buildContributionsFile, contributionsFileName, exportNotice, formatShortAgo } from './manage/contributionsFile';
import { WorkspaceDetail } from './manage/WorkspaceDetail';
import { WorkspaceManageModal } from './manage/WorkspaceManageModal';
import { PublishDialog, resolutionMap } from './PublishDialog';
import { WorkspaceSwitcher } from './WorkspaceSwitcher';

// The copy actions a test hands the publish dialog stand in for the real ones.
const copying = vi.hoisted(() => ({ actions: {} as Record<string, unknown> }));
vi.mock('../../transfer/programCopy', async (importOriginal) => {
  const real = await importOriginal<typeof ProgramCopyModule>();
  const pass =
    <K extends 'publishableSurgeons' | 'inspectSurgeonConflicts' | 'copyProcedureToScope' | 'copyEntityToScope'>(name: K) =>
    (...args: Parameters<(typeof real)[K]>) =>
      ((copying.actions[name] ?? real[name]) as (...a: unknown[]) => unknown)(...args);
  return {
    ...real,
    publishableSurgeons: pass('publishableSurgeons'),
    inspectSurgeonConflicts: pass('inspectSurgeonConflicts'),
    copyProcedureToScope: pass('copyProcedureToScope'),
    copyEntityToScope: pass('copyEntityToScope'),
  };
});

// The program detail reads members, invites and activity from the cloud service: none here
// but the uses of the invite links a test sets.
const service = vi.hoisted(() => ({ inviteUses: [] as InviteUse[], inviteUsesAsked: [] as string[] }));
vi.mock('../../lib/workspaces', async (importOriginal) => ({
  ...(await importOriginal<typeof WorkspacesModule>()),
  listMembers: async () => [],
  getActiveInvite: async () => null,
  recentActivity: async () => [],
  listInviteUses: async (id: string) => {
    service.inviteUsesAsked.push(id);
    return service.inviteUses;
  },
}));

afterEach(unmountAll);

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

function program(id: string, name: string, role: WorkspaceSummary['role'] = 'member', status: WorkspaceSummary['status'] = 'active'): WorkspaceSummary {
  return { id, name, program_name: '', owner_id: null, role, status, joined_at: null };
}

const me = { id: 'u-me', email: 'me@example.test', name: 'Me', role: 'Resident' };

describe('WorkspaceSwitcher', () => {
  function open(fields: Parameters<typeof resetStore>[0] = {}) {
    const setActiveScope = vi.fn(async () => undefined);
    const loadWorkspaces = vi.fn(async () => []);
    resetStore({ authUser: me, ...fields }, { setActiveScope, loadWorkspaces });
    mount(<WorkspaceSwitcher />);
    return { setActiveScope, loadWorkspaces };
  }

  it('only pending programs: no "Programs" label, the pending rows are not choosable', () => {
    const { loadWorkspaces, setActiveScope } = open({ workspaces: [program('p1', 'Spine', 'member', 'pending')] });
    expect(loadWorkspaces).toHaveBeenCalledTimes(1);
    click(byRole('button', 'My Vault'));
    const menu = byRole('menu');
    expect([...menu.children].map((c) => c.textContent)).toEqual(['My Vault', 'Awaiting approval', 'Spine', '', 'Manage programs…']);
    click(byText('Spine'));
    expect(setActiveScope).not.toHaveBeenCalled();
  });

  it('choosing a program closes the menu first and switches; roles other than member carry a tag', () => {
    const { setActiveScope } = open({ workspaces: [program('p1', 'Hand', 'owner'), program('p2', 'Knee')] });
    click(byRole('button', 'My Vault'));
    expect(byRole('menuitemradio', 'HandOWNER').textContent).toBe('HandOWNER');
    expect(byRole('menuitemradio', 'Knee').querySelector('.ws-role-tag')).toBeNull();
    click(byRole('menuitemradio', 'Knee'));
    expect(allByRole('menu')).toEqual([]);
    expect(setActiveScope).toHaveBeenCalledWith({ kind: 'workspace', workspaceId: 'p2', name: 'Knee' });
  });

  it('Escape and a press outside close the menu', () => {
    open();
    click(byRole('button', 'My Vault'));
    pressKey('Escape');
    expect(allByRole('menu')).toEqual([]);
    click(byRole('button', 'My Vault'));
    act(() => void document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(allByRole('menu')).toEqual([]);
  });

  it.each([
    ['two others present', false, [{ userId: 'a', name: 'Ann' }, { userId: 'b', name: 'Bo' }, { userId: 'u-me', name: 'Me' }], '2 others here', 'Ann, Bo'],
    ['one other present', false, [{ userId: 'a', name: 'Ann' }], 'Ann is here', 'Ann'],
    ['offline', true, [{ userId: 'a', name: 'Ann' }], 'Offline — program content is read-only', null],
  ])('in a program with %s', (_case, readOnly, presence, line, tooltip) => {
    open({
      activeScope: 'workspace',
      activeWorkspaceId: 'p1',
      activeWorkspaceName: '',
      scopeReadOnly: readOnly,
      workspacePresence: presence.map((p) => ({ ...p, editing: null, at: 0 })) as never,
    });
    expect(byRole('button', 'Program').className).toContain('in-program');
    expect(byText(line)).toBeTruthy();
    const presenceLine = document.querySelector('.ws-presence');
    expect(presenceLine?.getAttribute('title') ?? null).toBe(tooltip);
  });

  it('reads "Switching…" and cannot be used while a switch runs', () => {
    open({ scopeSwitching: true });
    expect((byRole('button', 'Switching…') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the right-click entry', () => {
  it('is offered only with somewhere to copy to, under the name of the open vault', () => {
    const openPublish = vi.fn();
    const overlays = { openContextMenu: vi.fn(), showInfo: vi.fn(), openPublish };
    resetStore({ workspaces: [program('p1', 'Hand', 'member', 'pending')] });
    expect(publishMenuItems(overlays, 'surgeon', 'dr_a', 'Dr A')).toEqual([]);
    resetStore({ workspaces: [program('p1', 'Hand')] });
    const [item] = publishMenuItems(overlays, 'surgeon', 'dr_a', 'Dr A') as { label: string; action: () => void }[];
    expect(item.label).toBe('Publish to Program…');
    item.action();
    expect(openPublish).toHaveBeenCalledWith('surgeon', 'dr_a', 'Dr A');
    resetStore({ activeScope: 'workspace', activeWorkspaceId: 'p1', workspaces: [program('p1', 'Hand')] });
    expect(publishMenuItems(overlays, 'noteSection', 'ns', 'Rounds').map((i) => (i as { label: string }).label)).toEqual(['Copy to my vault…']);
  });
});

describe('copy targets', () => {
  it('from a program only my vault; from my vault every active program', () => {
    const workspaces = [program('p1', 'Hand'), program('p2', 'Knee', 'member', 'pending')];
    expect(copyTargets({ activeScope: 'workspace', activeWorkspaceId: 'p1', workspaces })).toEqual([{ kind: 'personal', workspaceId: null, name: '', label: 'My Vault' }]);
    expect(copyTargets({ activeScope: 'personal', activeWorkspaceId: null, workspaces })).toEqual([{ kind: 'workspace', workspaceId: 'p1', name: 'Hand', label: 'Hand' }]);
  });
});

describe('PublishDialog', () => {
  const target = { kind: 'workspace' as const, workspaceId: 'p1', name: 'Hand', label: 'Hand Team' };
  const result = (fields: Partial<CopyResult> = {}): CopyResult => ({ procName: 'TKA', mediaCopied: 0, videosSkipped: 0, mediaFailed: 0, target, ...fields });

  function openDialog(actions: Record<string, unknown>, kind: 'procedure' | 'surgeon' = 'procedure') {
    copying.actions = actions;
    resetStore({ authUser: me }, actions as never);
    mount(<PublishDialog kind={kind} procId="tka" procName="TKA" targets={[target]} onClose={vi.fn()} />);
  }
  const targetButton = () => byRole('button', 'Hand Team') as HTMLButtonElement;

  it('a procedure without surgeon content copies at once without surgeon ids', async () => {
    const copyProcedureToScope = vi.fn(async () => result({ mediaCopied: 3, surgeonNames: ['Dr A'] }));
    openDialog({ publishableSurgeons: async () => [], inspectCopyTarget: async () => ({ exists: false }), copyProcedureToScope });
    await flush();
    expect(allByRole('group')).toEqual([]);
    click(targetButton());
    await flush();
    expect(copyProcedureToScope).toHaveBeenCalledWith('tka', target, null, 'replace', null);
    expect(byText('Copied “TKA” with 3 files.')).toBeTruthy();
    expect(byText('Surgeon included: Dr A')).toBeTruthy();
    expect(byRole('button', 'Open in program')).toBeTruthy();
  });

  it('three surgeons: blocked until one is ticked', async () => {
    const surgeons = [{ id: 'a', name: 'Dr A' }, { id: 'b', name: 'Dr B' }, { id: 'c', name: 'Dr C' }];
    openDialog({ publishableSurgeons: async () => surgeons });
    await flush();
    expect(byText('Choose which surgeons to copy (3 available)')).toBeTruthy();
    expect(targetButton().disabled).toBe(true);
    click(byText('Dr B'));
    expect(byText('Which surgeons? (1 of 3 selected)')).toBeTruthy();
    expect(targetButton().disabled).toBe(false);
  });

  it('a name already in the program: the conflict view, checking text per choice, keep and theirs by default', async () => {
    const conflict: SurgeonConflict = { surgeonId: 'a', name: 'Dr A', fields: ['setup'], photoConflict: true, minePhotoPath: null, minePhotoStorage: null, theirsPhotoStorage: null };
    let answer: (list: SurgeonConflict[]) => void = () => undefined;
    const inspectSurgeonConflicts = vi.fn(() => new Promise<SurgeonConflict[]>((r) => (answer = r)));
    const copyProcedureToScope = vi.fn(async () => result());
    openDialog({
      publishableSurgeons: async () => [{ id: 'a', name: 'Dr A' }, { id: 'b', name: 'Dr B' }],
      inspectCopyTarget: async () => ({ exists: true, procId: 'x', surgeons: ['Dr A'], steps: 1, media: ['a.png', 'b.png'] }),
      inspectSurgeonConflicts,
      copyProcedureToScope,
    });
    await flush();
    click(byText('Dr A'));
    click(targetButton());
    await flush();
    expect(byText('Hand Team already has a procedure called “TKA” — with Dr A, 1 step, 2 files.')).toBeTruthy();
    expect(byText('Checking for differences with the program’s version…')).toBeTruthy();
    expect((byRole('button', 'Only add what’s missingLeaves everything already written there untouched.') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer([conflict]));
    await flush();
    expect(byText('Dr A already has preferences on this procedure in the program')).toBeTruthy();
    click(byText('Dr B'));
    expect(byText('Checking for differences with the program’s version…')).toBeTruthy();
    expect(inspectSurgeonConflicts).toHaveBeenLastCalledWith(target, 'tka', 'TKA', ['a', 'b']);
    await act(async () => answer([conflict]));
    await flush();
    click(byRole('button', 'Only add what’s missingLeaves everything already written there untouched.'));
    await flush();
    expect(copyProcedureToScope).toHaveBeenCalledWith('tka', target, ['a', 'b'], 'fill', { 'dr a': { action: 'keep', photo: 'theirs' } });
  });

  it('the resolution map: "Use my version" alone means append', () => {
    const c = (fields: string[], photoConflict: boolean): SurgeonConflict => ({ surgeonId: 'a', name: '  Dr A ', fields, photoConflict, minePhotoPath: null, minePhotoStorage: null, theirsPhotoStorage: null });
    expect(resolutionMap([c(['setup'], false)], { a: { action: 'mine', sub: 'append', photo: 'theirs' } })).toEqual({ 'dr a': { action: 'append' } });
    expect(resolutionMap([c([], true)], { a: { action: 'keep', sub: 'replace', photo: 'mine' } })).toEqual({ 'dr a': { photo: 'mine' } });
  });

  it.each([
    [1, '1 video file was not copied — video files are too large to transfer this way. Video links came across normally.'],
    [2, '2 video files were not copied — video files are too large to transfer this way. Video links came across normally.'],
  ])('a surgeon copy uses fill, never the conflict view; %i skipped video reads right', async (videos, text) => {
    const copyEntityToScope = vi.fn(async () => result({ procName: 'Dr A', videosSkipped: videos, skippedProcedures: 1 }));
    const inspectCopyTarget = vi.fn();
    openDialog({ copyEntityToScope, inspectCopyTarget }, 'surgeon');
    click(targetButton());
    await flush();
    expect(inspectCopyTarget).not.toHaveBeenCalled();
    expect(copyEntityToScope).toHaveBeenCalledWith('surgeon', 'tka', target, 'fill');
    expect(byText(text)).toBeTruthy();
    expect(
      byText(
        'Preferences for 1 procedure were not copied, because the program doesn’t have that procedure yet. Publish it first, then publish this surgeon again to bring the preferences across.',
      ),
    ).toBeTruthy();
  });

  it('a failed copy shows its message and the dialog stays usable', async () => {
    openDialog({ copyEntityToScope: async () => Promise.reject(new Error('That surgeon no longer exists.')) }, 'surgeon');
    click(targetButton());
    await flush();
    expect(byRole('alert').textContent).toBe('That surgeon no longer exists.');
    expect(targetButton().disabled).toBe(false);
  });
});

describe('the contributions file', () => {
  it('is named after the program with a date', () => {
    expect(contributionsFileName('  ACL/MPFL Team  ', new Date('2026-12-16T10:00:00Z'))).toBe('ACL_MPFL_Team_my_contributions_2026-12-16.kzbundle');
    expect(contributionsFileName('///', new Date('2026-12-16T10:00:00Z'))).toBe('program_my_contributions_2026-12-16.kzbundle');
  });

  it('holds the bundles with their labels and the program', () => {
    const file = buildContributionsFile({ id: 'w', name: 'Team' }, { bundles: [{ entity: 'procedure', label: 'TKA', publishedAt: 't', bundle: { x: 1 } as never }], exported: 1, missing: 0, items: [] }, new Date('2026-12-16T10:00:00Z'));
    expect(file).toEqual({ format: 'selvane.contributions', version: 1, exportedAt: '2026-12-16T10:00:00.000Z', workspace: { id: 'w', name: 'Team' }, items: [{ entity: 'procedure', label: 'TKA', publishedAt: 't', bundle: { x: 1 } }] });
  });

  it.each([
    [3, 2, 'Exported 3 items — 2 could not be read (deleted since you published them). Import it from Templates in your own vault.'],
    [1, 1, 'Exported 1 item — 1 could not be read (deleted since you published it). Import it from Templates in your own vault.'],
    [2, 0, 'Exported 2 items. Import it from Templates in your own vault.'],
  ])('the notice for %i exported and %i missing', (exported, missing, text) => {
    expect(exportNotice(exported, missing)).toBe(text);
  });

  it.each([
    [10, 'just now'],
    [59_000, 'just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [50 * 3_600_000, '2d ago'],
  ])('formatShortAgo %i ms ago', (ago, text) => {
    const now = Date.parse('2026-12-16T10:00:00Z');
    expect(formatShortAgo(new Date(now - ago).toISOString(), now)).toBe(text);
  });
  it('formatShortAgo of an unparsable time is empty', () => expect(formatShortAgo('soon')).toBe(''));
});

describe('WorkspaceManageModal', () => {
  it('asks for consent before the first create only, then opens the new program', async () => {
    const row = { id: 'w-new', name: 'Hand Team', program_name: '', owner_id: me.id };
    const createWorkspace = vi.fn(async () => {
      const { useStore } = await import('../../store');
      useStore.setState({ workspaces: [program('w-new', 'Hand Team', 'owner')] });
      return row;
    });
    resetStore({ authUser: me }, { loadWorkspaces: async () => [], createWorkspace });
    mount(<WorkspaceManageModal onClose={vi.fn()} />);
    await flush();
    expect(byText('You are not in any shared programs yet.Create one, or join with an invite link from your program.')).toBeTruthy();
    click(byRole('tab', 'Create'));
    typeInto(document.querySelector('.ws-field input') as HTMLInputElement, '  Hand Team ');
    click(byRole('button', 'Create program'));
    expect(byText('Before you continue')).toBeTruthy();
    const accept = allByRole('button', 'Create program').at(-1) as HTMLButtonElement;
    expect(accept.disabled).toBe(true);
    click(document.querySelector('.ws-consent input[type="checkbox"]')!);
    click(accept);
    await flush();
    expect(createWorkspace).toHaveBeenCalledWith({ name: 'Hand Team', programName: '' });
    expect(byRole('status').textContent).toBe('Program created — you are its owner.');
    expect(document.querySelector('.ws-detail-name')?.textContent).toBe('Hand Team');

    click(byRole('tab', 'Create'));
    typeInto(document.querySelector('.ws-field input') as HTMLInputElement, 'Second');
    click(byRole('button', 'Create program'));
    await flush();
    expect(allByRole('dialog').length).toBe(1);
    expect(createWorkspace).toHaveBeenCalledTimes(2);
  });

  it('a revoked invite shows its text and stays on the join tab', async () => {
    const { setSetting } = await import('../../db');
    await setSetting('workspace_sharing_consent_at', '2026-01-01T00:00:00.000Z');
    resetStore({ authUser: me }, { loadWorkspaces: async () => [], joinWorkspaceByInvite: async () => ({ ok: false, error: 'invalid_or_revoked' }) });
    mount(<WorkspaceManageModal onClose={vi.fn()} />);
    await flush();
    click(byRole('tab', 'Join with a link'));
    typeInto(document.querySelector('.ws-field input') as HTMLInputElement, 'abcdefabcdefabcdef');
    click(byRole('button', 'Request to join'));
    await flush();
    expect(byRole('alert').textContent).toBe('This invite link is no longer valid. Ask the workspace admin for a new one.');
    expect(byRole('tab', 'Join with a link').getAttribute('aria-selected')).toBe('true');
  });
});

describe('WorkspaceDetail', () => {
  const ago = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();

  it.each([
    ['owner', true],
    ['admin', true],
    ['member', false],
  ] as const)('as %s, the invite link lists who used it and when: %s', async (role, shown) => {
    service.inviteUses = [
      { userId: 'u-1', who: 'Dr Ada Joiner', usedAt: ago(5), linkActive: true },
      { userId: 'u-2', who: 'late@example.test', usedAt: ago(3 * 60), linkActive: false },
    ];
    service.inviteUsesAsked = [];
    resetStore({ authUser: me });
    mount(<WorkspaceDetail workspace={program('w1', 'Hand Team', role)} currentUserId={me.id} busy={false} run={vi.fn()} onBack={vi.fn()} onLeave={vi.fn()} onExport={vi.fn()} />);
    await flush();
    const list = document.querySelector('[aria-label="Invite link used by"]');
    if (!shown) {
      expect([list, service.inviteUsesAsked]).toEqual([null, []]);
      return;
    }
    expect(service.inviteUsesAsked).toEqual(['w1']);
    expect([...list!.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Dr Ada Joiner used this link5m ago', 'late@example.test used an earlier link3h ago']);
  });
});
