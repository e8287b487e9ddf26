/** The root screen: starts the app, then shows the first gate that applies, or the application shell. */
import { useEffect } from 'react';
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

export function App() {
  useStartup();
  useSaveTriggers();
  const isAuthenticated = useStore((s) => s.isAuthenticated);
  const needsProfile = useStore((s) => s.needsProfile);
  const loading = useStore((s) => s.loading);
  const dbError = useStore((s) => s.dbError);
  const offers = useAfterSignIn(isAuthenticated);
  // The start-up benchmark reads this mark (bench/startup.bench.ts).
  useEffect(() => {
    performance.mark('selvane:first-render');
  }, []);

  switch (chooseScreen({ isAuthenticated, needsProfile, loading, dbError })) {
    case 'signIn':
      return <SignInScreen />;
    case 'profile':
      return <ProfileCompletionScreen />;
    case 'loading':
      return <LoadingShell />;
    case 'dbError':
      return <DatabaseError message={dbError ?? ''} />;
    default:
      return (
        <>
          <AppShell />
          {offers.tourOpen && <GuidedTour onClose={offers.closeTour} />}
          {offers.update && <UpdateDialog update={offers.update} onDismiss={offers.dismissUpdate} />}
          {offers.releaseNotes && <WhatsNewDialog releases={offers.releaseNotes} onClose={offers.closeReleaseNotes} />}
        </>
      );
  }
}
