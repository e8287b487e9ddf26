/** The strips above the main screen: cloud sync signed out, and OR Quick Mode. */
import { useStore } from '../../store';

export function cloudSignedOutText(waiting: number): string {
  return (
    'Cloud sync is signed out — your changes are saved on this device' +
    (waiting > 0 ? ` (${waiting} waiting)` : '') +
    ' but not syncing. Log out and back in to reconnect.'
  );
}

export function CloudSignedOutBanner() {
  const dead = useStore((s) => s.cloudSessionDead);
  const waiting = useStore((s) => s.syncPendingCount);
  if (!dead) return null;
  return (
    <div className="banner banner-warning" role="status">
      <span>{cloudSignedOutText(waiting)}</span>
      <button type="button" className="btn btn-sm" onClick={() => void useStore.getState().logout()}>
        Log out now
      </button>
    </div>
  );
}

export function OrModeBanner() {
  const shown = useStore((s) => s.mode === 'or' && s.activeNav === 'procedures' && s.selectedProcId !== null);
  if (!shown) return null;
  return (
    <div className="banner banner-or" role="status">
      <span className="banner-or-dot" aria-hidden="true" />
      <span>OR Quick Mode — Live Intraoperative Checklist Active</span>
    </div>
  );
}
