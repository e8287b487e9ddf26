/**
 * Link changes of one screen, all through the content writer, so two quick
 * changes both land and a screen shows a new list only once it is written.
 */
import { writeProcedureContent, writeSectionContent, type ContentChange, type ProcedureRoad, type ResearchContent } from '../contentWriter';
import type { VideoLink } from '../records';

export type LinkTarget = { procId: string; road: ProcedureRoad } | { sectionId: string };

export function writeLinks(target: LinkTarget, change: ContentChange): Promise<ResearchContent> {
  return 'sectionId' in target ? writeSectionContent(target.sectionId, change) : writeProcedureContent(target.procId, target.road, change);
}

export const addLinkChange = (url: string, title: string): ContentChange => ({ kind: 'appendLink', url, title });
export const editLinkChange = (link: VideoLink): ContentChange => ({ kind: 'editLink', id: link.id, url: link.url, title: link.title });
export const removeLinkChange = (link: VideoLink): ContentChange => ({ kind: 'removeLink', id: link.id });

