/**
 * The device's hybrid logical clock: the edit stamps that order changes of
 * one record across devices. A stamp is "<13-digit milliseconds>:<4-digit
 * base-36 counter>:<node>", so text order is time order (the node, from the
 * installation's device id, only breaks ties).
 *
 * Each stamp is later than every stamp this device made or saw before, even
 * when the wall clock stands still or goes back; seeing a stamp from another
 * device (a pull) moves the clock past it, so a device whose wall clock runs
 * ahead cannot keep winning: the next edit anywhere that saw its stamps is
 * stamped after them.
 */
import { getBrowserStorage } from '../db/storage';
import { getDeviceId } from './realtime';

export const HLC_STORAGE_KEY = 'brisdel_hlc_v1';
const STAMP = /^(\d{13}):([0-9a-z]{4}):/;
const COUNTER_MAX = 36 ** 4 - 1;

interface ClockState {
  ms: number;
  counter: number;
}

let state: ClockState | null = null;
let node: string | null = null;
let wallClock: () => number = () => Date.now();

/** For tests: another wall clock, and forget the state held in memory. */
export function configureHlc(opts: { now?: () => number; reset?: boolean }): void {
  if (opts.now) wallClock = opts.now;
  if (opts.reset) {
    state = null;
    node = null;
  }
}

function parse(stamp: unknown): ClockState | null {
  if (typeof stamp !== 'string') return null;
  const m = STAMP.exec(stamp);
  return m ? { ms: Number(m[1]), counter: parseInt(m[2], 36) } : null;
}

function load(): ClockState {
  if (state) return state;
  let stored: ClockState | null;
  try {
    stored = parse(getBrowserStorage()?.getItem(HLC_STORAGE_KEY));
  } catch {
    stored = null;
  }
  state = stored ?? { ms: 0, counter: 0 };
  return state;
}

function save(s: ClockState): void {
  state = s;
  try {
    getBrowserStorage()?.setItem(HLC_STORAGE_KEY, format(s));
  } catch {
    // The clock still moves on in memory; a reload starts from the wall clock.
  }
}

function nodeId(): string {
  node ??= getDeviceId().replace(/[^0-9a-zA-Z]/g, '').slice(0, 12) || 'device';
  return node;
}

function format(s: ClockState): string {
  return `${String(s.ms).padStart(13, '0')}:${s.counter.toString(36).padStart(4, '0')}:${nodeId()}`;
}

// A counter that would overflow borrows the next millisecond.
function advance(ms: number, counter: number): ClockState {
  return counter > COUNTER_MAX ? { ms: ms + 1, counter: 0 } : { ms, counter };
}

/** A new stamp, later than every stamp made or seen before on this device. */
export function nextStamp(): string {
  const last = load();
  const wall = Math.floor(wallClock());
  const next = wall > last.ms ? { ms: wall, counter: 0 } : advance(last.ms, last.counter + 1);
  save(next);
  return format(next);
}

/** Moves the clock past a stamp seen from elsewhere; text that is not a stamp is ignored. */
export function observeStamp(stamp: unknown): void {
  const seen = parse(stamp);
  if (!seen) return;
  const last = load();
  if (seen.ms > last.ms || (seen.ms === last.ms && seen.counter > last.counter)) save(seen);
}
