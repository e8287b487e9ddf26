/** The application behind the gates: sidebar, main pane with its banners and screen, and the floating layers. */
import { Activity, useEffect } from 'react';
import { useStore } from '../../store';
import { CommandPalette } from '../palette/CommandPalette';
import { ResearchPanel } from '../../research/assistant/ResearchPanel';
import { Sidebar } from '../sidebar/Sidebar';
import { CloudSignedOutBanner, OrModeBanner } from './banners';
import { MainScreen } from './MainScreen';
import { QuickAddSlot, TopBarSlot } from './slots';
import { UploadNoticeToast } from './UploadNoticeToast';
import { useWindowTitle } from './windowTitle';
import { useViewKeys } from '../hooks/viewKeys';
import { LoadingPane } from '../LoadingSkeleton';
import { ReadOnlyNotice } from '../../research/ReadOnlyNotice';
import { LiteratureSearchDrawer } from '../../research/literature/LiteratureSearchDrawer';
import { SurgeonPreferenceDrawer } from '../../procedures/surgeons/SurgeonPreferenceDrawer';

/** The window's title, the view keys and the mark the benchmarks read: while the shell is shown, not while it loads. */
function ShownShell() {
  useWindowTitle();
  useViewKeys();
  // The sign-in and relaunch benchmarks read this mark (bench/account.bench.ts).
  useEffect(() => {
    performance.mark('selvane:shell');
  }, []);
  return null;
}

/**
 * While `loading`, the shell shows the loading strip and skeleton in place of
 * its sidebar and main pane. The sidebar stays mounted, hidden, so a procedure
 * load does not build it again (its tree and lists keep their state); the main
 * pane and the overlays are mounted afresh once the load has ended.
 */
export function AppShell({ loading = false }: { loading?: boolean }) {
  const mobileNavOpen = useStore((s) => s.mobileNavOpen);
  const activeNav = useStore((s) => s.activeNav);
  return (
    <div className={`app-shell${mobileNavOpen && !loading ? ' mobile-nav-open' : ''}`}>
      <Activity mode={loading ? 'hidden' : 'visible'}>
        <Sidebar />
      </Activity>
      {loading ? (
        <LoadingPane />
      ) : (
        <>
          <ShownShell />
          {mobileNavOpen && <div className="mobile-nav-scrim" onClick={() => useStore.getState().setMobileNavOpen(false)} />}
          <main className="main-pane" data-view={activeNav}>
            <TopBarSlot />
            <CloudSignedOutBanner />
            <OrModeBanner />
            {activeNav !== 'settings' && <QuickAddSlot />}
            <MainScreen />
          </main>
          <LiteratureSearchDrawer />
          {/* Overlays (drawers, panels, palette, notices) mount here as they are built. */}
          <ResearchPanel />
          <SurgeonPreferenceDrawer />
          <UploadNoticeToast />
          <ReadOnlyNotice />
          <CommandPalette />
        </>
      )}
    </div>
  );
}
