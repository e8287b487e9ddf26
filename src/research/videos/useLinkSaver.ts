/**
 * Link changes of one screen, all through the content writer, so two quick
 * changes both land and a screen shows a new list only once it is written.
 */
import { writeProcedureContent, writeSectionContent, type ContentChange, type ProcedureRoad, type ResearchContent } from '../contentWriter';
import { READ_ONLY_MESSAGE } from '../../db';
import { showErrorMessage } from '../../platform/files';
import type { VideoLink } from '../records';

export type LinkTarget = { procId: string; road: ProcedureRoad } | { sectionId: string };

export function writeLinks(target: LinkTarget, change: ContentChange): Promise<ResearchContent> {
  return 'sectionId' in target ? writeSectionContent(target.sectionId, change) : writeProcedureContent(target.procId, target.road, change);
}

export const addLinkChange = (url: string, title: string): ContentChange => ({ kind: 'appendLink', url, title });
export const editLinkChange = (link: VideoLink): ContentChange => ({ kind: 'editLink', id: link.id, url: link.url, title: link.title });
export const removeLinkChange = (link: VideoLink): ContentChange => ({ kind: 'removeLink', id: link.id });

/** Tells the user of a failed edit or delete; the read-only notice already tells of an offline refusal. */
export function reportLinkFailure(e: unknown): void {
  const message = e instanceof Error ? e.message : String(e);
  if (message === READ_ONLY_MESSAGE) return;
  console.warn('[research/videos] the link change was not saved:', message);
  void showErrorMessage(message);
}
