/** The look of the sidebar's sync dot for a sync state and the rows waiting in the outbox. */

export interface SyncDotLook {
  colour: string;
  glow: string;
  tooltip: string;
}

const LOOKS: Record<string, SyncDotLook> = {
  syncing: { colour: '#f59e0b', glow: '0 0 6px #f59e0b99', tooltip: 'Syncing…' },
  synced: { colour: '#22c55e', glow: 'none', tooltip: 'Synced' },
  error: { colour: '#ef4444', glow: 'none', tooltip: 'Sync error — check connection' },
};
const IDLE: SyncDotLook = { colour: '#334155', glow: 'none', tooltip: 'Sync idle' };

export function syncDotLook(status: string, pending: number): SyncDotLook {
  const look = Object.hasOwn(LOOKS, status) ? LOOKS[status] : IDLE;
  return pending > 0 ? { ...look, tooltip: `${look.tooltip} · ${pending} pending` } : look;
}
