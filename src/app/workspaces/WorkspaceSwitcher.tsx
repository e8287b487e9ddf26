/**
 * The sidebar's vault switcher: which vault is open (the user's own or a
 * program's), the switch between them, the offline read-only notice, who
 * else is in the open program, and the way to the program manager.
 */
import { Check, ChevronDown, Clock, Settings, Users, WifiOff } from 'lucide-react';
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { useStore } from '../../store';
import type { WorkspaceSummary } from '../../lib/workspaces';
import './workspaces.css';

type ManagerComponent = ComponentType<{ onClose: () => void }>;

/** The trigger's label for the open vault. */
export function switcherLabel(s: { scopeSwitching: boolean; activeScope: string; activeWorkspaceName: string }): string {
  if (s.scopeSwitching) return 'Switching…';
  return s.activeScope === 'workspace' ? s.activeWorkspaceName || 'Program' : 'My Vault';
}

/** "<name> is here" for one other member, "<n> others here" for more; empty for none. */
export function presenceLine(names: readonly string[]): string {
  if (names.length === 0) return '';
  return names.length === 1 ? `${names[0]} is here` : `${names.length} others here`;
}

export function WorkspaceSwitcher() {
  const activeScope = useStore((s) => s.activeScope);
  const activeWorkspaceId = useStore((s) => s.activeWorkspaceId);
  const activeWorkspaceName = useStore((s) => s.activeWorkspaceName);
  const workspaces = useStore((s) => s.workspaces);
  const scopeSwitching = useStore((s) => s.scopeSwitching);
  const scopeReadOnly = useStore((s) => s.scopeReadOnly);
  const presence = useStore((s) => s.workspacePresence);
  const myId = useStore((s) => s.authUser?.id ?? null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [manager, setManager] = useState<ManagerComponent | null>(null);
  const managerWanted = useRef(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void useStore.getState().loadWorkspaces();
  }, []);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      setMenuOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [menuOpen]);

  const active = workspaces.filter((w) => w.status === 'active');
  const pending = workspaces.filter((w) => w.status === 'pending');
  const others = presence.filter((p) => p.userId !== myId);
  const inProgram = activeScope === 'workspace';

  const choose = (target: { kind: 'personal' } | { kind: 'workspace'; workspaceId: string; name: string }) => {
    setMenuOpen(false);
    useStore
      .getState()
      .setActiveScope(target)
      .catch((e: unknown) => window.alert(e instanceof Error ? e.message : String(e)));
  };

  const openManager = () => {
    setMenuOpen(false);
    managerWanted.current = true;
    import('./manage/WorkspaceManageModal')
      .then((m) => {
        // Closed again before it arrived: stay closed.
        if (managerWanted.current) setManager(() => m.WorkspaceManageModal);
      })
      .catch((e: unknown) => {
        console.warn('[Workspaces] failed to load manager:', e);
        managerWanted.current = false;
        setManager(null);
      });
  };
  const closeManager = () => {
    managerWanted.current = false;
    setManager(null);
  };

  const Manager = manager;
  const programRow = (w: WorkspaceSummary) => (
    <button
      key={w.id}
      type="button"
      role="menuitemradio"
      aria-checked={inProgram && activeWorkspaceId === w.id}
      className="ws-menu-row"
      onClick={() => choose({ kind: 'workspace', workspaceId: w.id, name: w.name })}
    >
      <span className="ws-menu-check" aria-hidden="true">
        {inProgram && activeWorkspaceId === w.id && <Check size={14} />}
      </span>
      <span className="ws-menu-name">{w.name}</span>
      {w.role !== 'member' && <span className="ws-role-tag">{w.role.toUpperCase()}</span>}
    </button>
  );

  return (
    <div className="ws-switcher" ref={box}>
      <button
        type="button"
        className={`ws-trigger${inProgram ? ' in-program' : ''}`}
        title="Switch between your vault and a shared program"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        disabled={scopeSwitching}
        onClick={() => setMenuOpen((o) => !o)}
      >
        <Users size={15} aria-hidden="true" />
        <span className="ws-trigger-label">{switcherLabel({ scopeSwitching, activeScope, activeWorkspaceName })}</span>
        <ChevronDown size={13} aria-hidden="true" className="ws-trigger-chevron" />
      </button>
      {scopeReadOnly ? (
        <div className="ws-offline" role="status">
          <WifiOff size={13} aria-hidden="true" />
          <span>Offline — program content is read-only</span>
        </div>
      ) : (
        inProgram &&
        others.length > 0 && (
          <div className="ws-presence" title={others.map((p) => p.name).join(', ')}>
            <span className="ws-presence-dot" aria-hidden="true" />
            <span>{presenceLine(others.map((p) => p.name))}</span>
          </div>
        )
      )}
      {menuOpen && (
        <div className="ws-menu" role="menu" aria-label="Vaults">
          <button type="button" role="menuitemradio" aria-checked={!inProgram} className="ws-menu-row" onClick={() => choose({ kind: 'personal' })}>
            <span className="ws-menu-check" aria-hidden="true">
              {!inProgram && <Check size={14} />}
            </span>
            <span className="ws-menu-name">My Vault</span>
          </button>
          {active.length > 0 && <div className="ws-menu-label">Programs</div>}
          {active.map(programRow)}
          {pending.length > 0 && <div className="ws-menu-label">Awaiting approval</div>}
          {pending.map((w) => (
            <div key={w.id} className="ws-menu-row pending" role="menuitem" aria-disabled="true">
              <span className="ws-menu-check" aria-hidden="true">
                <Clock size={13} />
              </span>
              <span className="ws-menu-name">{w.name}</span>
            </div>
          ))}
          <div className="ws-menu-divider" role="separator" />
          <button type="button" role="menuitem" className="ws-menu-row" onClick={openManager}>
            <span className="ws-menu-check" aria-hidden="true">
              <Settings size={14} />
            </span>
            <span className="ws-menu-name">Manage programs…</span>
          </button>
        </div>
      )}
      {Manager && <Manager onClose={closeManager} />}
    </div>
  );
}
