/**
 * What the app offers after each sign-in: the guided tour, an available
 * update, and the release notes not seen yet.
 */
import { isTourDone } from '../tour/tourModel';
import { checkForUpdate, type UpdateRecord } from '../update/checkForUpdate';
import { getUnseenReleases, markReleasesSeen, type ReleaseEntry } from '../whatsnew/releaseNotes';

export type AvailableUpdate = UpdateRecord;
export type ReleaseNote = ReleaseEntry;

export interface AfterSignInSources {
  /** True while the guided tour has not been completed. */
  tourPending(): boolean;
  checkForUpdate(): Promise<AvailableUpdate | null>;
  unseenReleaseNotes(): Promise<ReleaseNote[]>;
  markReleaseNotesSeen(notes: ReleaseNote[]): void;
}

export const defaultAfterSignInSources: AfterSignInSources = {
  tourPending: () => !isTourDone(),
  checkForUpdate: () => checkForUpdate(),
  unseenReleaseNotes: async () => getUnseenReleases(),
  markReleaseNotesSeen: () => markReleasesSeen(),
};

export const TOUR_DELAY_MS = 800;
export const WHATS_NEW_DELAY_MS = 900;
