// @vitest-environment jsdom
// The release notes: which releases a device has not seen (versions compared
// only as whole texts, newest first), and the dialog that shows them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import {
  LAST_SEEN_VERSION_KEY, LATEST_RELEASE_VERSION, RELEASE_NOTES, changeCount, getUnseenReleases, latestVersionOf, markReleasesSeen,
} from './releaseNotes';
import { WhatsNewDialog } from './WhatsNewDialog';

const versions = (list: { version: string }[]) => list.map((e) => e.version);

beforeEach(() => localStorage.clear());
afterEach(() => unmountAll());

describe('the release list', () => {
  it('holds 17 releases with 76 notes, newest first, the newest being the app version', () => {
    expect(RELEASE_NOTES).toHaveLength(17);
    expect(RELEASE_NOTES.reduce((n, e) => n + e.notes.length, 0)).toBe(76);
    expect(LATEST_RELEASE_VERSION).toBe('1.0.52');
    expect(versions(RELEASE_NOTES).slice(11, 14)).toEqual(['1.0.41', '1.0.4', '1.0.3']);
    expect(RELEASE_NOTES.every((e) => /^\d{4}-\d{2}-\d{2}$/.test(e.date))).toBe(true);
    expect(latestVersionOf([])).toBe('0.0.0');
  });
});

describe('getUnseenReleases', () => {
  it.each([
    ['an older listed version: every newer one', '1.0.50', ['1.0.52', '1.0.51']],
    ['"1.0.4": down to 1.0.41, compared as texts', '1.0.4', versions(RELEASE_NOTES).slice(0, 12)],
    ['the newest version: none', '1.0.52', []],
    ['a version no longer listed: only the newest', '0.9.9', ['1.0.52']],
    ['a text that never was a version: only the newest', 'hello', ['1.0.52']],
  ])('mark %s', (_case, mark, expected) => {
    localStorage.setItem(LAST_SEEN_VERSION_KEY, mark);
    expect(versions(getUnseenReleases())).toEqual(expected);
    expect(localStorage.getItem(LAST_SEEN_VERSION_KEY)).toBe(mark);
  });

  it('on a fresh install shows nothing and sets the mark to the newest version', () => {
    expect(getUnseenReleases()).toEqual([]);
    expect(localStorage.getItem(LAST_SEEN_VERSION_KEY)).toBe('1.0.52');
  });

  it('once marked seen, a later call shows nothing', () => {
    localStorage.setItem(LAST_SEEN_VERSION_KEY, '1.0.3');
    markReleasesSeen();
    expect(getUnseenReleases()).toEqual([]);
  });

  it('counts changes with the singular only for one', () => {
    expect([0, 1, 2, 4].map(changeCount)).toEqual(['0 changes', '1 change', '2 changes', '4 changes']);
  });
});

describe('WhatsNewDialog', () => {
  const rowHeads = () => allByRole('button').filter((b) => b.hasAttribute('aria-expanded'));

  it('shows the newest release in full and earlier ones as closed rows that open independently', () => {
    localStorage.setItem(LAST_SEEN_VERSION_KEY, '1.0.49');
    mount(<WhatsNewDialog releases={getUnseenReleases()} onClose={() => undefined} />);
    const dialog = byRole('dialog', "What's New");
    expect(dialog.textContent).toContain('Selvane v1.0.52');
    expect(dialog.querySelectorAll('.whatsnew-release .whatsnew-note')).toHaveLength(3);
    expect(dialog.textContent).toContain('Earlier releases');
    expect(rowHeads().map((b) => b.textContent)).toEqual(['v1.0.512026-08-104 changes', 'v1.0.502026-08-097 changes']);
    expect(dialog.querySelectorAll('.whatsnew-row-body')).toHaveLength(0);
    click(rowHeads()[0]);
    click(rowHeads()[1]);
    expect(dialog.querySelectorAll('.whatsnew-row-body')).toHaveLength(2);
    click(rowHeads()[0]);
    expect([...dialog.querySelectorAll('.whatsnew-row-body .whatsnew-note')]).toHaveLength(7);
  });

  it('with a single release has no earlier section; with none renders nothing', () => {
    const one = mount(<WhatsNewDialog releases={RELEASE_NOTES.slice(0, 1)} onClose={() => undefined} />);
    expect(one.container.textContent).not.toContain('Earlier releases');
    expect(mount(<WhatsNewDialog releases={[]} onClose={() => undefined} />).container.innerHTML).toBe('');
    expect(mount(<WhatsNewDialog releases={null} onClose={() => undefined} />).container.innerHTML).toBe('');
  });

  it('"Got it", the close button and the backdrop close it; a click inside does not', () => {
    const onClose = vi.fn();
    mount(<WhatsNewDialog releases={RELEASE_NOTES} onClose={onClose} />);
    click(byRole('dialog', "What's New"));
    expect(onClose).not.toHaveBeenCalled();
    click(byRole('button', 'Got it'));
    click(byRole('button', 'Close'));
    click(document.querySelector('.whatsnew-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
