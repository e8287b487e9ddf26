/**
 * What the app offers after each sign-in: the guided tour, an available
 * update, and the release notes not seen yet. Until the update check and the
 * release notes are built, those sources answer "nothing to show".
 */
import { isTourDone } from '../tour/tourModel';

export interface AvailableUpdate {
  version: string;
}

export interface ReleaseNote {
  version: string;
  title: string;
}

export interface AfterSignInSources {
  /** True while the guided tour has not been completed. */
  tourPending(): boolean;
  checkForUpdate(): Promise<AvailableUpdate | null>;
  unseenReleaseNotes(): Promise<ReleaseNote[]>;
  markReleaseNotesSeen(notes: ReleaseNote[]): void;
}

export const defaultAfterSignInSources: AfterSignInSources = {
  tourPending: () => !isTourDone(),
  checkForUpdate: async () => null,
  unseenReleaseNotes: async () => [],
  markReleaseNotesSeen: () => undefined,
};

export const TOUR_DELAY_MS = 800;
export const WHATS_NEW_DELAY_MS = 900;
