/** The texts of the Cloud Sync card. */
import type { SyncStatus } from '../../lib/syncStatus';

export const SYNC_INTRO =
  'Your data syncs automatically in the background whenever you make changes. Sign in to the same account on any machine to access your full library.';

/** The intro, with the waiting changes counted when there are any. */
export function syncIntro(pending: number): string {
  if (!(pending > 0)) return SYNC_INTRO;
  return `${SYNC_INTRO} ${pending} ${pending === 1 ? 'change' : 'changes'} waiting to sync.`;
}

export interface SyncStateView {
  state: 'idle' | 'syncing' | 'synced' | 'error';
  color: string;
  label: string;
  description: string;
}

export const SYNC_STATES: readonly SyncStateView[] = [
  { state: 'idle', color: 'var(--text-muted)', label: 'Idle', description: 'No sync activity yet this session.' },
  { state: 'syncing', color: '#f59e0b', label: 'Syncing…', description: 'Sending your changes to the cloud.' },
  { state: 'synced', color: '#22c55e', label: 'Synced', description: 'All changes are saved to the cloud.' },
  { state: 'error', color: '#ef4444', label: 'Error', description: 'Sync failed — check your connection.' },
];

/** Once something synced this session, idle only means nothing is being sent right now. */
export const IDLE_AFTER_SYNC = 'Nothing to send right now.';

/** The legend's rows, with the idle row told apart before and after the session's first sync. */
export function syncStates(lastSyncedAt: number | null): readonly SyncStateView[] {
  if (lastSyncedAt === null) return SYNC_STATES;
  return SYNC_STATES.map((s) => (s.state === 'idle' ? { ...s, description: IDLE_AFTER_SYNC } : s));
}

/** The row of a status; anything unknown shows as idle. */
export function syncStateView(status: SyncStatus | string | null | undefined, lastSyncedAt: number | null = null): SyncStateView {
  const states = syncStates(lastSyncedAt);
  return states.find((s) => s.state === status) ?? states[0];
}

const two = (n: number) => String(n).padStart(2, '0');

/** What this session's sync has done so far: the time of the last finished push or pull (local hh:mm). */
export function sessionSyncLine(lastSyncedAt: number | null): string {
  if (lastSyncedAt === null) return 'No sync activity yet this session.';
  const at = new Date(lastSyncedAt);
  return `Last synced at ${two(at.getHours())}:${two(at.getMinutes())}.`;
}

export const SYNCED_ITEMS = [
  'Procedures & steps',
  'Surgeon preferences',
  'Implant lists',
  'Evidence & video links',
  'Notes',
  'Custom sections',
  'Uploaded media files',
  'OR session history',
  'Theme & last-viewed procedure',
];
export const LOCAL_ITEMS = ['AI API keys', 'Per-device viewer settings (zoom, layout)', 'Your links on the Links page'];
