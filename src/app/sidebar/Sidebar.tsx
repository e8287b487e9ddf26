/** The fixed left column of the shell: profile header, search, navigation entries and the panel of the current view. */
import { Search } from 'lucide-react';
import { useMemo, useState, type KeyboardEvent } from 'react';
import { useStore, type NavView } from '../../store';
import { ContextMenu } from '../../ui/ContextMenu';
import { closeImportDialog, openImportDialog, useImportDialogOpen } from '../../transfer/opreport/dialogSession';
import { ImportOpReportDialog } from './ImportOpReportDialog';
import { InfoModal } from './InfoModal';
import { ProfileHeader } from './ProfileHeader';
import { activateView, favoritesBadgeCount, navItems, type NavItem } from './navItems';
import { SIDEBAR_PANELS } from './panels';
import { SidebarOverlaysContext, menuAt, type OpenMenu, type SidebarOverlays } from './sidebarOverlays';
import { SidebarListsProvider } from './sidebarLists';
import { copyTargets, type CopyTarget } from '../workspaces/copyTargets';
import { PublishDialog } from '../workspaces/PublishDialog';
import { WorkspaceSwitcher } from '../workspaces/WorkspaceSwitcher';
import type { PublishableKind } from './sidebarOverlays';

/** Click, Enter and Space activate an entry; the keys' own action (scrolling, a click) is suppressed. */
function activationKeys(activate: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      activate();
    }
  };
}

function NavEntry({ item, current, badge, onActivate }: { item: NavItem; current: boolean; badge: number; onActivate: () => void }) {
  const Icon = item.icon;
  const action = item.kind === 'action';
  return (
    <div
      role={action ? 'button' : 'link'}
      tabIndex={0}
      className={`nav-entry${current ? ' active' : ''}${action ? ' nav-action' : ''}`}
      aria-current={current ? 'page' : undefined}
      onClick={onActivate}
      onKeyDown={activationKeys(onActivate)}
    >
      <span className="nav-icon" style={{ color: item.tint }} aria-hidden="true">
        <Icon size={16} />
      </span>
      <span className="nav-label">{action ? `${item.label}…` : item.label}</span>
      {badge > 0 && (
        <span className="nav-badge" aria-label={`${badge} favorites`}>
          {badge}
        </span>
      )}
    </div>
  );
}

export function Sidebar() {
  const activeNav = useStore((s) => s.activeNav);
  const favorites = useStore((s) => s.favorites);
  const procedures = useStore((s) => s.procedures);
  const [menuHidden, setMenuHidden] = useState(false);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [info, setInfo] = useState<{ title: string; message: string } | null>(null);
  const importOpen = useImportDialogOpen();
  const [publish, setPublish] = useState<{ kind: PublishableKind; id: string; name: string; targets: CopyTarget[] } | null>(null);
  const badge = favoritesBadgeCount(favorites, procedures);
  const Panel = SIDEBAR_PANELS[activeNav];

  const overlays = useMemo<SidebarOverlays>(
    () => ({
      openContextMenu: (event, items) => setMenu(menuAt(event, items)),
      showInfo: (title, message) => setInfo({ title, message }),
      openPublish: (kind, id, name) => setPublish({ kind, id, name, targets: copyTargets(useStore.getState()) }),
    }),
    [],
  );

  const activate = (item: NavItem) => {
    if (item.kind === 'action') {
      openImportDialog();
      return;
    }
    const s = useStore.getState();
    void activateView(item.id as NavView, {
      setSelectedProc: s.setSelectedProc,
      setViewedSurgeon: s.setViewedSurgeon,
      setActiveNav: s.setActiveNav,
    });
  };

  const toggleSearch = () => useStore.getState().toggleGlobalSearchOpen();
  const views = navItems.filter((i) => i.kind === 'view');
  const actions = navItems.filter((i) => i.kind === 'action');

  return (
    <SidebarOverlaysContext.Provider value={overlays}>
      <aside className="sidebar" aria-label="Sidebar">
        <ProfileHeader />
        <WorkspaceSwitcher />
        <button type="button" className="sidebar-search" title="Search everywhere (Ctrl+K)" onClick={toggleSearch}>
          <Search size={15} color="#fff" aria-hidden="true" />
          <span>Search Everywhere</span>
        </button>
        <button
          type="button"
          className="sidebar-menu-toggle"
          title={menuHidden ? 'Show navigation' : 'Hide navigation'}
          aria-expanded={!menuHidden}
          onClick={() => setMenuHidden((h) => !h)}
        >
          <span>{menuHidden ? 'Show menu' : 'Hide menu'}</span>
          <span className={`sidebar-menu-arrow${menuHidden ? '' : ' turned'}`} aria-hidden="true">
            ▼
          </span>
        </button>
        {!menuHidden && (
          <>
            <nav className="sidebar-nav" aria-label="Main navigation">
              {views.map((item) => (
                <NavEntry
                  key={item.id}
                  item={item}
                  current={item.id === activeNav}
                  badge={item.id === 'favorites' ? badge : 0}
                  onActivate={() => activate(item)}
                />
              ))}
              <div className="sidebar-divider thin" role="separator" />
              {actions.map((item) => (
                <NavEntry key={item.id} item={item} current={false} badge={0} onActivate={() => activate(item)} />
              ))}
            </nav>
            <div className="sidebar-divider" role="separator" />
          </>
        )}
        <div className="sidebar-panel" data-panel={activeNav}>
          <SidebarListsProvider>{Panel && <Panel />}</SidebarListsProvider>
        </div>
      </aside>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
      {importOpen && <ImportOpReportDialog onClose={closeImportDialog} />}
      {publish && (
        <PublishDialog kind={publish.kind} procId={publish.id} procName={publish.name} targets={publish.targets} onClose={() => setPublish(null)} />
      )}
      {info && <InfoModal title={info.title} message={info.message} onClose={() => setInfo(null)} />}
    </SidebarOverlaysContext.Provider>
  );
}
