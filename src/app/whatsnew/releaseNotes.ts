/**
 * The release notes the app carries, and which of them this device has not
 * seen yet. The list is newest first; the unseen rule relies on that order
 * and compares versions only as whole texts ("1.0.4" sits between "1.0.41"
 * and "1.0.3" because that is where it was released).
 */
import { readStorage, writeStorage } from '../../store/browserStorage';

export type ReleaseNoteType = 'added' | 'fixed' | 'changed';

export interface ReleaseNote {
  type: ReleaseNoteType;
  text: string;
}

export interface ReleaseEntry {
  version: string;
  /** YYYY-MM-DD */
  date: string;
  notes: ReleaseNote[];
}

const added = (text: string): ReleaseNote => ({ type: 'added', text });
const fixed = (text: string): ReleaseNote => ({ type: 'fixed', text });
const changed = (text: string): ReleaseNote => ({ type: 'changed', text });

export const RELEASE_NOTES: ReleaseEntry[] = [
  {
    version: '1.0.52',
    date: '2026-08-12',
    notes: [
      added('Settings now lists every file you have uploaded in one Media Library, with sizes, previews, rename and delete.'),
      fixed('Procedures no longer disappear from the sidebar after their specialty was renamed on another device.'),
      changed(
        'Adding a specialty that already exists is now refused with a message instead of quietly creating a second one with the same name. Two specialties sharing a name is what stranded procedures under a deleted specialty back in 1.0.51.',
      ),
    ],
  },
  {
    version: '1.0.51',
    date: '2026-08-10',
    notes: [
      added('Deleting a specialty now asks first and tells you how many procedures it holds.'),
      added('The sync dot in the sidebar shows how many changes are still waiting to be sent.'),
      fixed('A procedure opened from Favorites now opens with its surgeon chosen.'),
      fixed('Long step notes no longer cut off their last line when printed.'),
    ],
  },
  {
    version: '1.0.50',
    date: '2026-08-09',
    notes: [
      added('A "Pull now" button in Settings fetches the latest changes from your other devices at once.'),
      added('Case cart items can be dragged into a new order.'),
      added('The command palette finds notes by their page titles as well as their text.'),
      fixed('Pictures pasted into a note keep their size after the note is reopened.'),
      fixed('The OR checklist no longer loses a checked step when the window is resized.'),
      fixed('Signing out while a sync was running no longer leaves the sync dot spinning.'),
      changed('Uploads larger than the limit are refused before they start, with the file name in the message.'),
    ],
  },
  {
    version: '1.0.49',
    date: '2026-08-08',
    notes: [
      added('Word documents open in the built-in viewer with the same highlighter and note tools as PDFs.'),
      added('A search box above the surgeon list.'),
      fixed('Implant sizes typed with a comma are now kept as written.'),
      changed('The X-ray editor remembers the last stamp size you used.'),
    ],
  },
  {
    version: '1.0.48',
    date: '2026-08-08',
    notes: [
      added('Evidence links show the journal and the year under their title.'),
      fixed('Renaming a surgeon updates the name in every open procedure at once.'),
      fixed('The TXA tracker keeps its doses when you switch tabs.'),
      fixed('A video uploaded while offline is sent once the connection is back.'),
      fixed('Closing the window during a save no longer loses the last edit.'),
    ],
  },
  {
    version: '1.0.47',
    date: '2026-08-08',
    notes: [
      fixed('Highlights in PDFs stay on the right words after zooming.'),
      fixed('The positioning tab shows the chosen preset again after a restart.'),
      fixed('Custom sections are no longer listed twice after a sync.'),
      fixed('Search results for surgeons open the surgeon instead of the first procedure.'),
      fixed('The operative-report import keeps the suture list in the order written.'),
      changed('Post-op plans show weight-bearing first, as surgeons read them.'),
      changed('Dark mode uses a softer background for long night shifts.'),
    ],
  },
  {
    version: '1.0.46',
    date: '2026-08-07',
    notes: [fixed('Signing in on a second computer no longer shows an empty library until the first sync finishes.')],
  },
  {
    version: '1.0.45',
    date: '2026-08-07',
    notes: [
      fixed('The update check no longer reports an error when the computer wakes from sleep.'),
      fixed('Uploaded X-rays keep their annotations after being moved to another section.'),
      fixed('The quick-add bar no longer adds a step twice when Enter is pressed quickly.'),
    ],
  },
  {
    version: '1.0.44',
    date: '2026-08-06',
    notes: [
      fixed('Templates exported with accents in the surgeon name import again.'),
      fixed('The literature drawer keeps your search when it is closed and reopened.'),
      fixed('Notes exported to Word keep their tables.'),
      fixed('The sidebar remembers which specialties you had expanded.'),
    ],
  },
  {
    version: '1.0.43',
    date: '2026-08-05',
    notes: [
      added('Shared programs: residents and attendings can work in one library that everyone in the program sees.'),
      fixed('Steps reordered in OR Mode keep their new order.'),
      fixed('Deleting a note page no longer deletes its pictures from other pages.'),
      fixed('The AI assistant answers again after a key was replaced.'),
      fixed('Implants copied from another surgeon keep their lot fields empty.'),
      fixed('The case cart print-out fits on one page for short lists.'),
      fixed('Procedure names with an apostrophe can be found in search.'),
      fixed('The evidence tab no longer shows a paper twice after it was added from Literature Search.'),
      changed('The sidebar groups procedures by specialty, then by name.'),
      changed('Buttons that delete something are shown in red everywhere.'),
      changed('The surgeon drawer opens on the side of the window, leaving the procedure visible.'),
      changed('Backups are named with the date, so older ones are easy to tell apart.'),
      changed('Pearls and pitfalls are shown as separate lists.'),
      changed('The X-rays tab shows pre-op, intra-op and post-op images in their own rows.'),
      changed('Sign-in remembers the e-mail address you used last.'),
    ],
  },
  {
    version: '1.0.42',
    date: '2026-07-31',
    notes: [
      added('Favorites: star a procedure in its header to pin it with its surgeon.'),
      added('⌘K opens a search over procedures, surgeons, steps, notes and files.'),
      fixed('The OR checklist progress bar counts optional steps correctly.'),
    ],
  },
  {
    version: '1.0.41',
    date: '2026-07-30',
    notes: [
      added('Technique guides can be attached to an implant.'),
      fixed('Uploading a file with a very long name no longer fails.'),
      fixed('The positioning notes field keeps line breaks.'),
    ],
  },
  {
    version: '1.0.4',
    date: '2026-07-29',
    notes: [
      added('Import Operative Report reads a plain-text or Word report and fills in steps, implants and positioning.'),
      added('The X-ray editor has plate, screw, nail and K-wire stamps.'),
      added('Notes can hold tables, checklists and attachments.'),
      added('A Links page keeps the web sites you use most.'),
      added('Evidence searches PubMed without an account.'),
      fixed('Rich-text step notes keep their formatting after a sync.'),
      changed('The procedure tabs follow the order of a case: overview, positioning, steps, imaging, cart and post-op.'),
    ],
  },
  {
    version: '1.0.3',
    date: '2026-07-27',
    notes: [
      added('Dark mode, for low-light OR use.'),
      fixed('The window opens at its last size and position.'),
      changed('Saving happens every five minutes and whenever the window closes.'),
    ],
  },
  {
    version: '1.0.2',
    date: '2026-07-25',
    notes: [
      added('Cloud sync keeps your library the same on every computer you sign in on.'),
      added('Surgeon preference sheets with their own steps, instruments and implants.'),
      fixed('The app no longer asks to sign in again after every restart.'),
    ],
  },
  {
    version: '1.0.1',
    date: '2026-07-23',
    notes: [
      fixed('Procedures with many steps open without a delay.'),
      fixed('The first start no longer shows an empty window for a moment.'),
      changed('The sidebar is slightly wider, so long procedure names fit.'),
    ],
  },
  {
    version: '1.0.0',
    date: '2026-07-19',
    notes: [added('First public release — macOS and Windows installers.')],
  },
];

/** The mark of the releases this device has shown. */
export const LAST_SEEN_VERSION_KEY = 'brisdel_last_seen_version';

/** The version of the newest entry of a list, "0.0.0" for an empty one. */
export function latestVersionOf(list: readonly ReleaseEntry[]): string {
  return list[0]?.version ?? '0.0.0';
}

export const LATEST_RELEASE_VERSION = latestVersionOf(RELEASE_NOTES);

/**
 * The releases to show after a sign-in: every one newer than the mark.
 * Without a mark (a fresh install) the mark is set and nothing is shown; a
 * mark that names no listed version shows only the newest release.
 */
export function getUnseenReleases(list: readonly ReleaseEntry[] = RELEASE_NOTES): ReleaseEntry[] {
  const latest = latestVersionOf(list);
  const mark = readStorage(LAST_SEEN_VERSION_KEY);
  if (mark === null) {
    writeStorage(LAST_SEEN_VERSION_KEY, latest);
    return [];
  }
  if (mark === latest) return [];
  const seenAt = list.findIndex((entry) => entry.version === mark);
  if (seenAt < 0) return list.slice(0, 1);
  return list.slice(0, seenAt);
}

/** Records that the newest release has been shown on this device. */
export function markReleasesSeen(list: readonly ReleaseEntry[] = RELEASE_NOTES): void {
  writeStorage(LAST_SEEN_VERSION_KEY, latestVersionOf(list));
}

/** "4 changes", "1 change". */
export function changeCount(n: number): string {
  return `${n} ${n === 1 ? 'change' : 'changes'}`;
}
