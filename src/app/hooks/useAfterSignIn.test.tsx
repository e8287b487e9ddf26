// @vitest-environment jsdom
// The offers after sign-in: the tour 800 ms later when not completed, and
// What's New 900 ms after the update check, never beside an update dialog.
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import { mount, unmountAll } from '../../ui/testing/dom';
import { defaultAfterSignInSources, type AfterSignInSources, type AvailableUpdate } from './afterSignIn';
import { useAfterSignIn, type AfterSignInState } from './useAfterSignIn';

// The probe hands the hook's latest answer out through a holder object (rendering does not reassign anything).
const seen: { state: AfterSignInState | null } = { state: null };
function Probe({ signedIn, sources }: { signedIn: boolean; sources: AfterSignInSources }) {
  const answer = useAfterSignIn(signedIn, sources);
  useEffect(() => {
    seen.state = answer;
  });
  return null;
}

const NOTES = { version: '1.0.52', date: '2026-08-12', notes: [{ type: 'added' as const, text: 'Faster sync' }] };
const UPDATE: AvailableUpdate = { available: true, currentVersion: '1.0.52', version: '1.1.0', date: null, body: null, rawJson: {}, rid: 1 };

function sources(over: Partial<AfterSignInSources> = {}): AfterSignInSources & { seen: string[][] } {
  const seen: string[][] = [];
  return {
    seen,
    tourPending: () => false,
    checkForUpdate: async () => null,
    unseenReleaseNotes: async () => [NOTES],
    markReleaseNotesSeen: (notes) => seen.push(notes.map((n) => n.version)),
    ...over,
  };
}

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
/** Lets the check and the notes answer (promises and renders), without moving the clock. */
const settle = async () => {
  for (let i = 0; i < 5; i++) await advance(0);
};

describe('useAfterSignIn', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
  });

  it('shows nothing while signed out', async () => {
    mount(<Probe signedIn={false} sources={sources({ tourPending: () => true })} />);
    await advance(5000);
    expect(seen.state).toMatchObject({ tourOpen: false, update: null, releaseNotes: null });
  });

  it('shows the tour 800 ms after sign-in unless it was completed', async () => {
    const s = sources({ tourPending: () => true, unseenReleaseNotes: async () => [] });
    mount(<Probe signedIn sources={s} />);
    await advance(799);
    expect(seen.state!.tourOpen).toBe(false);
    await advance(1);
    expect(seen.state!.tourOpen).toBe(true);
    act(() => seen.state!.closeTour());
    expect(seen.state!.tourOpen).toBe(false);
  });

  it('without an update, shows the unseen release notes 900 ms after the check; closing marks them seen', async () => {
    const s = sources();
    mount(<Probe signedIn sources={s} />);
    await settle();
    await advance(899);
    expect(seen.state!.releaseNotes).toBeNull();
    await advance(1);
    expect(seen.state!.releaseNotes?.map((n) => n.version)).toEqual(['1.0.52']);
    act(() => seen.state!.closeReleaseNotes());
    expect(seen.state!.releaseNotes).toBeNull();
    expect(s.seen).toEqual([['1.0.52']]);
  });

  it('never shows What\'s New beside the update dialog: the notes wait until it is dismissed', async () => {
    let answer!: (u: AvailableUpdate | null) => void;
    const s = sources({ checkForUpdate: () => new Promise((r) => (answer = r)) });
    mount(<Probe signedIn sources={s} />);
    await advance(5000);
    expect(seen.state!.releaseNotes).toBeNull(); // the check has not finished
    await act(async () => answer(UPDATE));
    await advance(5000);
    expect(seen.state!.update).toEqual(UPDATE);
    expect(seen.state!.releaseNotes).toBeNull();
    act(() => seen.state!.dismissUpdate());
    await settle();
    await advance(900);
    expect(seen.state!.update).toBeNull();
    expect(seen.state!.releaseNotes).toHaveLength(1);
  });

  it('a failed update check counts as finished with no update', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mount(<Probe signedIn sources={sources({ checkForUpdate: async () => Promise.reject(new Error('feed down')) })} />);
    await settle();
    await advance(900);
    expect(seen.state).toMatchObject({ update: null, releaseNotes: [NOTES] });
    warn.mockRestore();
  });
});

describe('the app\'s own sources', () => {
  afterEach(() => localStorage.clear());

  it('offer no update outside the desktop shell, and the releases newer than the last one seen on this device', async () => {
    expect(await defaultAfterSignInSources.checkForUpdate()).toBeNull();
    localStorage.setItem('brisdel_last_seen_version', '1.0.50');
    const notes = await defaultAfterSignInSources.unseenReleaseNotes();
    expect(notes.map((n) => n.version)).toEqual(['1.0.52', '1.0.51']);
    defaultAfterSignInSources.markReleaseNotesSeen(notes);
    expect(await defaultAfterSignInSources.unseenReleaseNotes()).toEqual([]);
  });
});
