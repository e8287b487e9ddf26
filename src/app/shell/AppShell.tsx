/** The application behind the gates: sidebar, main pane with its banners and screen, and the floating layers. */
import { useEffect } from 'react';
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
import { ReadOnlyNotice } from '../../research/ReadOnlyNotice';
import { LiteratureSearchDrawer } from '../../research/literature/LiteratureSearchDrawer';
import { SurgeonPreferenceDrawer } from '../../procedures/surgeons/SurgeonPreferenceDrawer';

export function AppShell() {
  const mobileNavOpen = useStore((s) => s.mobileNavOpen);
  const activeNav = useStore((s) => s.activeNav);
  useWindowTitle();
  useViewKeys();
  // The sign-in and relaunch benchmarks read this mark (bench/account.bench.ts).
  useEffect(() => {
    performance.mark('selvane:shell');
  }, []);
  return (
    <div className={`app-shell${mobileNavOpen ? ' mobile-nav-open' : ''}`}>
      <Sidebar />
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
    </div>
  );
}
