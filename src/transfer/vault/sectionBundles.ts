/**
 * Bundles of a custom library section (its references, notes or video links
 * with its files) and of a note section (its pages with their attachments and
 * pictures). Both are found again by name in the destination vault.
 */
import {
  createCustomSection,
  createNoteSection,
  createNotePage,
  getCustomSectionContent,
  getCustomSections,
  getMediaById,
  getMediaForCustomSection,
  getNotePageAttachments,
  getNotePages,
  getNoteSections,
  getVideoCustomSectionContent,
  saveCustomSectionContent,
  saveVideoCustomSectionContent,
  updateNotePage,
  type EvidenceRef,
  type NotePage,
  type VideoLink,
} from '../../db';
import { readMediaAsBase64 } from '../../lib/fileTransfer';
import { ownLocalFile } from '../../lib/localFiles';
import type { ImportMode } from '../templates';
import {
  collectBundleMedia,
  localImageNodes,
  parseNoteDocument,
  restoreBundleMedia,
  restoreInlineImages,
  restoreNoteAttachments,
  type BundleAttachment,
  type BundleInlineImage,
  type BundleMedia,
  type StoredAttachment,
} from './bundleMedia';
import { assertNoPlaceholders, LOCKED_ENTITY_MESSAGE, lowerName, randomChars, requireUnlocked } from './guards';

export interface CustomSectionBundle {
  kind: 'customSection';
  section: {
    name: string;
    section_type: string;
    evidence: EvidenceRef[];
    notes: string;
    video_links: VideoLink[];
  };
  media: BundleMedia[];
}

export interface NoteSectionBundlePage {
  title: string;
  content: string;
  sort_order: number;
  attachments: BundleAttachment[];
  inline_images: BundleInlineImage[];
}

export interface NoteSectionBundle {
  kind: 'noteSection';
  section: { name: string };
  pages: NoteSectionBundlePage[];
}

const newId = (prefix: string) => `${prefix}_${Date.now()}_${randomChars(4)}`;

// ---- custom sections

export async function buildCustomSectionBundle(
  sectionId: string,
): Promise<{ bundle: CustomSectionBundle; label: string; mediaCopied: number; videosSkipped: number }> {
  requireUnlocked(LOCKED_ENTITY_MESSAGE);
  const section = (await getCustomSections()).find((s) => s.id === sectionId);
  if (!section) throw new Error('That section no longer exists.');
  const type = section.section_type || 'evidence';
  const out: CustomSectionBundle['section'] = { name: section.name, section_type: type, evidence: [], notes: '', video_links: [] };
  if (type === 'video') {
    out.video_links = (await getVideoCustomSectionContent(sectionId)).videoLinks ?? [];
  } else {
    const content = await getCustomSectionContent(sectionId);
    out.evidence = content.evidence ?? [];
    out.notes = content.notes ?? '';
  }
  const { media, videosSkipped } = await collectBundleMedia(await getMediaForCustomSection(sectionId));
  const bundle: CustomSectionBundle = { kind: 'customSection', section: out, media };
  assertNoPlaceholders(bundle);
  return { bundle, label: section.name, mediaCopied: media.length, videosSkipped };
}

export async function importCustomSectionBundle(bundle: CustomSectionBundle, mode: ImportMode = 'replace'): Promise<{ mediaFailed: number; id: string }> {
  const fill = mode === 'fill';
  const incoming = bundle.section ?? ({} as CustomSectionBundle['section']);
  const type = incoming.section_type || 'evidence';
  const sections = await getCustomSections(type);
  let id = sections.find((s) => (s.section_type || 'evidence') === type && lowerName(s.name) === lowerName(incoming.name))?.id;
  if (!id) {
    id = newId('cs');
    await createCustomSection({ id, name: incoming.name, sectionType: type });
  }
  if (type === 'video') {
    const links = incoming.video_links ?? [];
    if (links.length > 0) {
      const here = fill ? (await getVideoCustomSectionContent(id)).videoLinks ?? [] : [];
      if (!fill || here.length === 0) await saveVideoCustomSectionContent(id, { videoLinks: links });
    }
  } else {
    const here = await getCustomSectionContent(id);
    const takeEvidence = Array.isArray(incoming.evidence) && (!fill || (here.evidence ?? []).length === 0);
    const takeNotes = typeof incoming.notes === 'string' && (!fill || !(here.notes ?? '').trim());
    if (takeEvidence || takeNotes) {
      await saveCustomSectionContent(id, {
        evidence: takeEvidence ? incoming.evidence : (here.evidence ?? []),
        notes: takeNotes ? incoming.notes : (here.notes ?? ''),
      });
    }
  }
  const mediaFailed = await restoreBundleMedia(bundle.media, { customSectionId: id }, id);
  return { mediaFailed, id };
}

// ---- note sections

function storedAttachments(page: Pick<NotePage, 'attachments'>): StoredAttachment[] {
  try {
    const list: unknown = typeof page.attachments === 'string' ? JSON.parse(page.attachments || '[]') : page.attachments;
    return Array.isArray(list) ? (list as StoredAttachment[]) : [];
  } catch {
    return [];
  }
}

async function bundlePage(page: NotePage): Promise<{ page: NoteSectionBundlePage; read: number; skipped: number }> {
  let read = 0;
  let skipped = 0;
  const attachments: BundleAttachment[] = [];
  for (const att of storedAttachments(page)) {
    // A page's paths come from other devices and members: only this device's media folders are read.
    const data = await readMediaAsBase64({ file_path: await ownLocalFile(att.filePath), storage_path: att.storagePath ?? null });
    if (!data) {
      skipped++;
      continue;
    }
    attachments.push({ fileName: att.fileName, uploadedAt: att.uploadedAt, data });
    read++;
  }
  const inline: BundleInlineImage[] = [];
  let doc: unknown;
  try {
    doc = parseNoteDocument(page.content);
  } catch {
    doc = null;
  }
  for (const node of localImageNodes(doc)) {
    const mediaId = node.attrs?.mediaId;
    if (mediaId === null || mediaId === undefined || mediaId === '') continue;
    const row = await getMediaById(mediaId as number).catch(() => null);
    const data = row ? await readMediaAsBase64({ file_path: await ownLocalFile(row.file_path), storage_path: row.storage_path ?? null }) : null;
    if (!row || !data) {
      skipped++;
      continue;
    }
    inline.push({ export_key: String(mediaId), file_name: row.file_name, data });
    read++;
  }
  return {
    page: { title: page.title ?? '', content: page.content ?? '', sort_order: page.sort_order ?? 0, attachments, inline_images: inline },
    read,
    skipped,
  };
}

export async function buildNoteSectionBundle(
  sectionId: string,
): Promise<{ bundle: NoteSectionBundle; label: string; mediaCopied: number; videosSkipped: 0; attachmentsSkipped: number }> {
  requireUnlocked(LOCKED_ENTITY_MESSAGE);
  const section = (await getNoteSections()).find((s) => s.id === sectionId);
  if (!section) throw new Error('That notes section no longer exists.');
  const pages: NoteSectionBundlePage[] = [];
  let mediaCopied = 0;
  let attachmentsSkipped = 0;
  for (const page of await getNotePages(sectionId)) {
    const built = await bundlePage(page);
    pages.push(built.page);
    mediaCopied += built.read;
    attachmentsSkipped += built.skipped;
  }
  const bundle: NoteSectionBundle = { kind: 'noteSection', section: { name: section.name }, pages };
  assertNoPlaceholders(bundle);
  return { bundle, label: section.name, mediaCopied, videosSkipped: 0, attachmentsSkipped };
}

export async function importNoteSectionBundle(bundle: NoteSectionBundle, mode: ImportMode = 'replace'): Promise<{ mediaFailed: number; id: string }> {
  const name = bundle.section?.name ?? '';
  let id = (await getNoteSections()).find((s) => lowerName(s.name) === lowerName(name))?.id;
  if (!id) {
    id = newId('ns');
    await createNoteSection({ id, name });
  }
  const byTitle = new Map((await getNotePages(id)).map((p) => [lowerName(p.title), p]));
  const before = new Map(byTitle);
  let failed = 0;
  for (const page of bundle.pages ?? []) {
    const key = lowerName(page.title ?? '');
    const existing = byTitle.get(key);
    if (existing) {
      if (mode === 'replace') {
        // The pictures are recreated here too, or the replaced text would point at files of the other vault.
        const restored = await restoreInlineImages(page);
        failed += restored.failed;
        await updateNotePage(existing.id, { title: page.title ?? '', content: restored.content });
      }
      continue;
    }
    const pageId = newId('np');
    await createNotePage({ id: pageId, sectionId: id, title: page.title ?? '', sortOrder: page.sort_order ?? 0 });
    const restored = await restoreInlineImages(page);
    failed += restored.failed;
    if (restored.content) await updateNotePage(pageId, { content: restored.content });
    failed += (await restoreNoteAttachments(pageId, page.attachments, [])).failed;
    byTitle.set(key, { id: pageId, section_id: id, title: page.title ?? '', content: restored.content, sort_order: page.sort_order ?? 0, attachments: '[]' });
  }
  for (const page of bundle.pages ?? []) {
    if (!page.attachments?.length) continue;
    const old = before.get(lowerName(page.title ?? ''));
    if (!old) continue;
    const current = (await getNotePageAttachments(old.id)) as unknown as StoredAttachment[];
    failed += (await restoreNoteAttachments(old.id, page.attachments, current)).failed;
  }
  return { mediaFailed: failed, id };
}
