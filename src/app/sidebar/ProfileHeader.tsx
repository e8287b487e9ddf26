/** The sidebar's top block: picture, names, sync dot, the photo-page button, and Log Out / Refresh with the pull progress. */
import { Camera, LogOut, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { openSitePage } from '../sitePages';
import { ProfilePhoto } from './ProfilePhoto';
import { identityText, nameLine, secondLine } from './profileNames';
import { syncDotLook } from './syncDot';

function SyncDot() {
  const status = useStore((s) => s.syncStatus);
  const pending = useStore((s) => s.syncPendingCount);
  const look = syncDotLook(status, pending);
  return (
    <span
      className="sync-dot"
      role="img"
      aria-label={look.tooltip}
      title={look.tooltip}
      style={{ background: look.colour, boxShadow: look.glow }}
    />
  );
}

export function ProfileHeader() {
  const user = useStore((s) => s.authUser);
  const status = useStore((s) => s.syncStatus);
  const progress = useStore((s) => s.syncProgress);
  const [refreshing, setRefreshing] = useState(false);
  const percent = progress == null ? null : Math.round(progress);
  const progressShown = (refreshing || status === 'syncing') && percent !== null;
  const second = secondLine(user);

  const logOut = async () => {
    if (await confirmDialog('Log out of Selvane?', { action: 'Log Out', title: 'Log Out' })) await useStore.getState().logout();
  };

  const refresh = async () => {
    if (refreshing) return;
    setRefreshing(true);
    try {
      await useStore.getState().refreshFromCloud();
    } catch {
      // the store reports its own failures; the button only stops spinning
    } finally {
      setRefreshing(false);
    }
  };

  const refreshTitle = !refreshing
    ? 'Pull the latest changes from the cloud'
    : percent !== null
      ? `Refreshing… ${percent}%`
      : 'Refreshing…';

  return (
    <div className="sidebar-profile">
      <div className="sidebar-profile-top">
        <ProfilePhoto displayName={identityText(user)} />
        <div className="sidebar-profile-names">
          <div className="sidebar-name-line">
            <span className="sidebar-name">{nameLine(user)}</span>
            <SyncDot />
          </div>
          {second && <div className="sidebar-second-line">{second}</div>}
        </div>
        <button
          type="button"
          className="sidebar-camera"
          title="Upload photo to procedure — opens in browser"
          aria-label="Upload photo to procedure — opens in browser"
          onClick={() => void openSitePage('photos')}
        >
          <Camera size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="sidebar-profile-actions">
        <button type="button" className="sidebar-action" title="Log out" onClick={logOut}>
          <LogOut size={14} aria-hidden="true" />
          <span>Log Out</span>
        </button>
        <button
          type="button"
          className={`sidebar-action${refreshing ? ' busy' : ''}`}
          title={refreshTitle}
          aria-label={progressShown ? 'Refresh' : undefined}
          disabled={refreshing}
          onClick={refresh}
        >
          <RefreshCw size={14} aria-hidden="true" className={refreshing ? 'spin' : undefined} />
          {!progressShown && <span>Refresh</span>}
        </button>
        <span className="sidebar-progress" aria-hidden={!progressShown} style={{ visibility: progressShown ? 'visible' : 'hidden' }}>
          Syncing… {percent ?? 0}%
        </span>
      </div>
    </div>
  );
}
