/**
 * Realtime change triggers and presence.
 *
 * Two channels tell the page that cloud rows changed: "slvt-sync-<account>"
 * on the account's 17 personal tables and "slvt-ws-<workspace>" on the open
 * workspace's 15 tables. An event carries nothing into the vault; it
 * schedules one debounced pull through the callback the store supplies. The
 * workspace channel also carries presence: who has the workspace open and
 * what each one is editing.
 *
 * Timers, the clock and the random spread are injectable (`configureRealtime`)
 * so the debounce can be tested with a controlled clock.
 */
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { getBrowserStorage } from '../db/storage';
import { getCloudClient } from './cloud';

export const REALTIME_TAG = '[DovelRealtime]';
export const DEVICE_ID_KEY = 'brisdel_device_id';

export const PERSONAL_SYNC_TABLES = [
  'sync_app_preferences', 'sync_custom_sections', 'sync_document_annotations', 'sync_image_annotations', 'sync_implants',
  'sync_instruments', 'sync_media', 'sync_note_pages', 'sync_note_sections', 'sync_or_sessions', 'sync_procedure_overrides',
  'sync_procedure_shared', 'sync_procedure_steps', 'sync_procedures', 'sync_subspecialties', 'sync_surgeon_subspecialties',
  'sync_surgeons',
] as const;

const PERSONAL_ONLY = new Set(['sync_app_preferences', 'sync_or_sessions']);
export const WORKSPACE_SYNC_TABLES = PERSONAL_SYNC_TABLES.filter((t) => !PERSONAL_ONLY.has(t)).map((t) => `ws_${t.slice(5)}`);

export const PULL_DELAY_FLOOR_MS = 2_500;
export const PULL_DELAY_BASE_MS = 8_000;
export const PULL_DELAY_SPREAD_MS = 4_000;
/**
 * The longest a change waits for its pull: events keep pushing the pull
 * back while they come, but never past this time after the first event not
 * yet pulled, so a steady stream of edits elsewhere cannot starve a device.
 */
export const PULL_MAX_WAIT_MS = 10_000;
const REQUEUE_POLL_MS = 500;

/**
 * How long to wait before a pull: at least 2,500 ms, and 8,000 ms minus the
 * time since the last pull began, plus up to 4,000 ms at random so the
 * devices of a team don't all pull at one instant.
 */
export function realtimePullDelay({ sinceLastPull, rand }: { sinceLastPull: number; rand: () => number }): number {
  return Math.max(PULL_DELAY_FLOOR_MS, PULL_DELAY_BASE_MS - Math.max(0, sinceLastPull)) + rand() * PULL_DELAY_SPREAD_MS;
}

/** What a member is editing. */
export interface EditingTarget {
  entity: string;
  entityId: string;
  field: string | null;
  /** Milliseconds since the epoch. */
  at: number;
}

/** This page's tracked payload on the workspace channel. */
export interface PresenceState {
  userId: string;
  name: string;
  editing: EditingTarget | null;
}

/** One present member. */
export interface PresenceEntry {
  userId: string;
  name: string;
  editing: EditingTarget | null;
  at: number;
}

export interface RealtimeClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  random(): number;
}

const systemClock: RealtimeClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  random: () => Math.random(),
};

/** The part of the cloud client the channels use. */
export type RealtimeClient = Pick<SupabaseClient, 'channel' | 'removeChannel' | 'realtime' | 'auth'>;

interface Deps {
  client: RealtimeClient | null;
  clock: RealtimeClock;
}
const deps: Deps = { client: null, clock: systemClock };

/** Sets another cloud client than the main one and, for tests, the clock. */
export function configureRealtime(next: Partial<Deps>): void {
  Object.assign(deps, next);
}

function client(): RealtimeClient {
  return deps.client ?? getCloudClient();
}

/** The installation's random device id, made on first use; a fresh one each time when storage fails. */
export function getDeviceId(): string {
  const storage = getBrowserStorage();
  try {
    const known = storage?.getItem(DEVICE_ID_KEY);
    if (known) return known;
    const made = globalThis.crypto.randomUUID();
    storage?.setItem(DEVICE_ID_KEY, made);
    return made;
  } catch {
    return globalThis.crypto.randomUUID();
  }
}

type PullCallback = (ownerId: string) => Promise<void> | void;

/**
 * The debounced pull of one channel: a burst of events within the delay
 * gives one pull; events during a pull give one more pull after it; no event
 * waits longer than PULL_MAX_WAIT_MS for a pull to begin (or, while one is
 * running, for it to end and the next to begin).
 */
export interface PullScheduler {
  schedule(reason: string): void;
  cancel(): void;
  /** Milliseconds the pending timer was set for (tests). */
  readonly pendingDelay: number | null;
}

export function createPullScheduler(opts: {
  owner: () => string | null;
  callback: () => PullCallback | null;
  logLabel: string;
  failureLabel: string;
  clock?: () => RealtimeClock;
}): PullScheduler {
  const clock = opts.clock ?? (() => deps.clock);
  let timer: unknown = null;
  let pendingDelay: number | null = null;
  let lastPullAt = 0;
  let inFlight = false;
  // When the first event that no begun pull has covered arrived (null: none).
  let firstUnpulledAt: number | null = null;

  const scheduler: PullScheduler = {
    schedule(reason) {
      const owner = opts.owner();
      const callback = opts.callback();
      if (!owner || !callback) return;
      const c = clock();
      if (timer !== null) c.clearTimeout(timer);
      const now = c.now();
      firstUnpulledAt ??= now;
      const debounced = realtimePullDelay({ sinceLastPull: lastPullAt === 0 ? Infinity : now - lastPullAt, rand: c.random });
      const due = Math.max(0, Math.min(debounced, firstUnpulledAt + PULL_MAX_WAIT_MS - now));
      // While a pull runs, a due pull looks again every REQUEUE_POLL_MS.
      const delay = reason === 'requeue' ? Math.max(REQUEUE_POLL_MS, due) : due;
      pendingDelay = delay;
      timer = c.setTimeout(() => {
        timer = null;
        pendingDelay = null;
        if (inFlight) {
          scheduler.schedule('requeue');
          return;
        }
        const ownerNow = opts.owner();
        const cb = opts.callback();
        if (!ownerNow || !cb) return;
        inFlight = true;
        lastPullAt = c.now();
        firstUnpulledAt = null;
        console.info(REALTIME_TAG, opts.logLabel, reason, '— pulling');
        void (async () => {
          try {
            await cb(ownerNow);
          } catch (e) {
            console.warn(`${REALTIME_TAG} ${opts.failureLabel}`, e);
          } finally {
            inFlight = false;
          }
        })();
      }, delay);
    },
    cancel() {
      if (timer !== null) clock().clearTimeout(timer);
      timer = null;
      pendingDelay = null;
      firstUnpulledAt = null;
    },
    get pendingDelay() {
      return pendingDelay;
    },
  };
  return scheduler;
}

type PresenceMeta = Partial<PresenceState> & { presence_ref?: string; tab?: string; trackedAt?: number };

/**
 * One entry per user: the first that has an editing target, else the first.
 *
 * supabase-js 2.106's presence adapter deletes `phx_ref` from the metas it
 * holds while it reports a join or leave, so when a member tracks again the
 * leave of their earlier meta no longer matches and that meta lingers. Each
 * page therefore tracks its own random `tab` and the time of the track: of one
 * tab only the latest meta counts (two windows are two tabs).
 */
export function readPresenceList(state: Record<string, readonly PresenceMeta[]>): PresenceEntry[] {
  const out: PresenceEntry[] = [];
  const listed = new Set<string>();
  for (const [key, all] of Object.entries(state)) {
    if (!all || all.length === 0) continue;
    const latest = new Map<string, PresenceMeta>();
    all.forEach((e, k) => {
      const tab = e?.tab ?? `#${k}`;
      const known = latest.get(tab);
      if (!known || (e.trackedAt ?? 0) >= (known.trackedAt ?? 0)) latest.set(tab, e);
    });
    const entries = [...latest.values()];
    const pick = entries.find((e) => e?.editing) ?? entries[0];
    const userId = String(pick?.userId ?? key);
    if (listed.has(userId)) continue;
    listed.add(userId);
    const editing = pick?.editing ?? null;
    out.push({ userId, name: String(pick?.name ?? 'Someone'), editing, at: editing?.at ?? 0 });
  }
  return out;
}

/** The other members editing this entity and id. */
export function editorsOf(presence: readonly PresenceEntry[], selfUserId: string | null, entity: string, id: unknown): PresenceEntry[] {
  const target = String(id);
  return presence.filter((p) => p.userId !== selfUserId && p.editing?.entity === entity && String(p.editing.entityId) === target);
}

/** A target as published: id and field as text, `at` now when missing. */
export function normaliseTarget(
  target: { entity: string; entityId: unknown; field?: unknown; at?: number } | null | undefined,
  now: number,
): EditingTarget | null {
  if (!target) return null;
  return {
    entity: String(target.entity),
    entityId: String(target.entityId),
    field: target.field === null || target.field === undefined ? null : String(target.field),
    at: typeof target.at === 'number' && Number.isFinite(target.at) ? target.at : now,
  };
}

async function giveToken(warning: string): Promise<void> {
  try {
    const { data } = await client().auth.getSession();
    const token = data.session?.access_token;
    if (token) await client().realtime.setAuth(token);
  } catch (e) {
    console.warn(`${REALTIME_TAG} ${warning}`, e);
  }
}

// ---- personal channel ----

const personal: {
  channel: RealtimeChannel | null;
  userId: string | null;
  onChange: PullCallback | null;
  unsubscribeAuth: (() => void) | null;
} = { channel: null, userId: null, onChange: null, unsubscribeAuth: null };

const personalPulls = createPullScheduler({
  owner: () => personal.userId,
  callback: () => personal.onChange,
  logLabel: 'change detected →',
  failureLabel: 'pull after realtime event failed:',
});

export async function openPersonalChannel(userId: string | null | undefined, onChange: PullCallback | null | undefined): Promise<void> {
  if (!userId || !onChange) return;
  closePersonalChannel();
  personal.userId = userId;
  personal.onChange = onChange;
  const c = client();
  await giveToken('could not set realtime auth:');
  const { data } = c.auth.onAuthStateChange((event, session) => {
    if (event === 'TOKEN_REFRESHED' && session?.access_token) {
      void Promise.resolve(c.realtime.setAuth(session.access_token)).then(
        () => console.info(REALTIME_TAG, 'realtime auth refreshed'),
        (e: unknown) => console.warn(`${REALTIME_TAG} could not set realtime auth:`, e),
      );
    }
  });
  personal.unsubscribeAuth = () => data.subscription.unsubscribe();
  if (personal.userId !== userId) return; // closed while the token was read

  const channel = c.channel(`slvt-sync-${userId}`);
  for (const table of PERSONAL_SYNC_TABLES) {
    channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `user_id=eq.${userId}` }, () =>
      personalPulls.schedule(table),
    );
  }
  personal.channel = channel;
  channel.subscribe((status) => {
    if (status === 'SUBSCRIBED') {
      console.info(REALTIME_TAG, 'subscribed —', PERSONAL_SYNC_TABLES.length, 'personal tables');
      personalPulls.schedule('subscribed');
    } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') {
      console.warn(`${REALTIME_TAG} channel status:`, status);
    }
  });
}

export function closePersonalChannel(): void {
  personalPulls.cancel();
  personal.unsubscribeAuth?.();
  personal.unsubscribeAuth = null;
  if (personal.channel) void client().removeChannel(personal.channel);
  personal.channel = null;
  personal.userId = null;
  personal.onChange = null;
}

// ---- workspace channel ----

const workspace: {
  channel: RealtimeChannel | null;
  workspaceId: string | null;
  onChange: PullCallback | null;
  onPresence: ((list: PresenceEntry[]) => void) | null;
  payload: { userId: string; name: string } | null;
  editing: EditingTarget | null;
} = { channel: null, workspaceId: null, onChange: null, onPresence: null, payload: null, editing: null };

const workspacePulls = createPullScheduler({
  owner: () => workspace.workspaceId,
  callback: () => workspace.onChange,
  logLabel: 'workspace change →',
  failureLabel: 'workspace pull failed:',
});

export interface WorkspaceChannelOptions {
  workspaceId: string | null | undefined;
  userId: string | null | undefined;
  name?: string | null;
  onChange: PullCallback | null | undefined;
  onPresence?: (list: PresenceEntry[]) => void;
}

export async function openWorkspaceChannel(opts: WorkspaceChannelOptions): Promise<void> {
  const { workspaceId, userId, onChange } = opts;
  if (!workspaceId || !userId || !onChange) return;
  closeWorkspaceChannel();
  workspace.workspaceId = workspaceId;
  workspace.onChange = onChange;
  workspace.onPresence = opts.onPresence ?? null;
  workspace.payload = { userId, name: opts.name || 'Someone' };
  const c = client();
  await giveToken('could not set workspace realtime auth:');
  if (workspace.workspaceId !== workspaceId) return;

  const channel = c.channel(`slvt-ws-${workspaceId}`, { config: { presence: { key: userId } } });
  for (const table of WORKSPACE_SYNC_TABLES) {
    channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `workspace_id=eq.${workspaceId}` }, () =>
      workspacePulls.schedule(table),
    );
  }
  const publishPresence = () => {
    if (workspace.channel !== channel || !workspace.onPresence) return;
    const state = channel.presenceState() as unknown as Record<string, PresenceMeta[]>;
    workspace.onPresence(readPresenceList(state));
  };
  channel.on('presence', { event: 'sync' }, publishPresence);
  channel.on('presence', { event: 'join' }, publishPresence);
  channel.on('presence', { event: 'leave' }, publishPresence);
  workspace.channel = channel;
  channel.subscribe((status) => {
    if (status === 'SUBSCRIBED') {
      console.info(REALTIME_TAG, 'workspace subscribed —', WORKSPACE_SYNC_TABLES.length);
      void track(channel, 'presence track failed:');
      workspacePulls.schedule('subscribed');
    } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') {
      console.warn(`${REALTIME_TAG} workspace channel status:`, status);
    }
  });
}

// This page among the member's windows (see readPresenceList).
const TAB_ID = globalThis.crypto.randomUUID();

async function track(channel: RealtimeChannel, failure: string): Promise<void> {
  if (!workspace.payload) return;
  try {
    await channel.track({ ...workspace.payload, editing: workspace.editing, tab: TAB_ID, trackedAt: deps.clock.now() });
  } catch (e) {
    console.warn(`${REALTIME_TAG} ${failure}`, e);
  }
}

/** Sets this page's editing target (null clears it) and publishes it while the workspace channel is open. */
export async function trackEditingTarget(
  target: { entity: string; entityId: unknown; field?: unknown; at?: number } | null | undefined,
): Promise<void> {
  workspace.editing = normaliseTarget(target, deps.clock.now());
  if (workspace.channel && workspace.payload) await track(workspace.channel, 'presence update failed:');
}

export function closeWorkspaceChannel(): void {
  workspacePulls.cancel();
  if (workspace.channel) void client().removeChannel(workspace.channel);
  workspace.channel = null;
  workspace.workspaceId = null;
  workspace.onChange = null;
  workspace.onPresence = null;
  workspace.payload = null;
  workspace.editing = null;
}
