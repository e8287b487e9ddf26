/**
 * The page's side of the self-update: asking the shell's updater whether a
 * newer version exists, and the progress of its download. Outside the
 * desktop shell there are no updates.
 */
import { Channel, hasNativeBridge, invoke } from '../../platform/bridge';
import type { DownloadEvent } from '../../platform/commands';
import { useStore } from '../../store';
import { saveBeforeClose } from '../hooks/saveTriggers';

export interface UpdateRecord {
  available: true;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
  /** The updater's handle of this offer, for the download. */
  rid: number;
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The newer version the update feed offers, or null (current, offline, or not in the shell). Never throws. */
export async function checkForUpdate(desktopShell: boolean = hasNativeBridge()): Promise<UpdateRecord | null> {
  if (!desktopShell) return null;
  try {
    const found = await invoke('plugin:updater|check');
    return found ? { ...found, available: true } : null;
  } catch (e) {
    console.warn('[Selvane] Update check failed:', messageOf(e));
    return null;
  }
}

/** The download's counters; `percent` stays below 100 until the package is complete. */
export interface DownloadProgress {
  total: number;
  received: number;
  percent: number;
  finished: boolean;
}

export const START_PROGRESS: DownloadProgress = { total: 0, received: 0, percent: 0, finished: false };

export function nextProgress(p: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'Started':
      return { ...p, total: event.data?.contentLength ?? 0, percent: 0 };
    case 'Progress': {
      const received = p.received + (event.data?.chunkLength ?? 0);
      const percent = p.total > 0 ? Math.min(99, Math.round((received / p.total) * 100)) : p.percent;
      return { ...p, received, percent };
    }
    case 'Finished':
      return { ...p, percent: 100, finished: true };
    default:
      return p;
  }
}

export const FEED_INVALID_TEXT = "Couldn't check — the update feed is not valid.";
export const OFFLINE_TEXT = "Couldn't check — are you online?";

/** The line a failed check shows: a feed that was read but is unusable says so; anything else may be the network. */
export function checkFailureText(e: unknown): string {
  return /^The update feed( is not valid| has no|'s )/.test(messageOf(e)) ? FEED_INVALID_TEXT : OFFLINE_TEXT;
}

type Save = () => Promise<void>;

/** Before the update's restart: the close's save (pending edits and saveAll, at most 3,000 ms). */
const saveLikeClose: Save = () => saveBeforeClose(() => useStore.getState().saveAll());

/**
 * Downloads and installs the offered version, reporting each progress
 * message, saves like a close (`save`), then restarts the app (that call
 * does not come back when it works).
 */
export async function installUpdate(
  update: Pick<UpdateRecord, 'rid'>,
  onEvent: (event: DownloadEvent) => void,
  save: Save = saveLikeClose,
): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel });
  } finally {
    channel.close();
  }
  await save();
  await invoke('plugin:process|restart');
}
