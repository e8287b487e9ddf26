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

/** The row of a status; anything unknown shows as idle. */
export function syncStateView(status: SyncStatus | string | null | undefined): SyncStateView {
  return SYNC_STATES.find((s) => s.state === status) ?? SYNC_STATES[0];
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
