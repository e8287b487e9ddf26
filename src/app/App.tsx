/** The root screen: starts the app, then shows the first gate that applies, or the application shell. */
import { useEffect, useState, type ReactNode } from 'react';
import { useStore } from '../store';
import { DatabaseError } from './DatabaseError';
import { chooseScreen } from './gates';
import { useStartup, useSaveTriggers } from './hooks/useRootEffects';
import { useAfterSignIn } from './hooks/useAfterSignIn';
import { LoadingShell } from './LoadingSkeleton';
import { AppShell } from './shell/AppShell';
import { GuidedTour } from './tour/GuidedTour';
import { ProfileCompletionScreen } from './signin/ProfileCompletionScreen';
import { SignInScreen } from './signin/SignInScreen';
import { UpdateDialog } from './update/UpdateDialog';
import { WhatsNewDialog } from './whatsnew/WhatsNewDialog';

/**
 * The first gate that applies, or the shell with `overShell` (the dialogs the
 * root offers) above it. The gates are read from the store.
 */
export function RootScreens({ overShell = null }: { overShell?: ReactNode }) {
  const isAuthenticated = useStore((s) => s.isAuthenticated);
  const needsProfile = useStore((s) => s.needsProfile);
  const loading = useStore((s) => s.loading);
  const dbError = useStore((s) => s.dbError);
  const scopeSwitching = useStore((s) => s.scopeSwitching);
  const screen = chooseScreen({ isAuthenticated, needsProfile, loading, dbError });
  // A procedure load keeps the shell (its sidebar hidden behind the skeleton) once it has been shown; start-up,
  // a scope switch and every other gate build it anew, since the library under it changes.
  const [shellKept, setShellKept] = useState(false);
  const keepShell = screen === 'shell' || (screen === 'loading' && shellKept && !scopeSwitching);
  if (keepShell !== shellKept) setShellKept(keepShell);

  if (keepShell) {
    const shown = screen === 'shell';
    return (
      <>
        <AppShell loading={!shown} />
        {shown && overShell}
      </>
    );
  }
  switch (screen) {
    case 'signIn':
      return <SignInScreen />;
    case 'profile':
      return <ProfileCompletionScreen />;
    case 'loading':
      return <LoadingShell />;
    default:
      return <DatabaseError message={dbError ?? ''} />;
  }
}

export function App() {
  useStartup();
  useSaveTriggers();
  const isAuthenticated = useStore((s) => s.isAuthenticated);
  const offers = useAfterSignIn(isAuthenticated);
  // The start-up benchmark reads this mark (bench/startup.bench.ts).
  useEffect(() => {
    performance.mark('selvane:first-render');
  }, []);

  return (
    <RootScreens
      overShell={
        <>
          {offers.tourOpen && <GuidedTour onClose={offers.closeTour} />}
          {offers.update && <UpdateDialog update={offers.update} onDismiss={offers.dismissUpdate} />}
          {offers.releaseNotes && <WhatsNewDialog releases={offers.releaseNotes} onClose={offers.closeReleaseNotes} />}
        </>
      }
    />
  );
}
