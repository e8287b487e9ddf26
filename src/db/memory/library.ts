/** Browser-mode custom library sections, notes (inactive in this mode), settings and OR sessions. */
import type { LibraryRepo, PersonalRepo } from '../repo/contracts';
import { parseJsonColumn } from '../repo/sql';
import type { CustomSection, EvidenceRef, VideoLink } from '../types';
import { copy, memoryVault, nextMemoryId } from './vault';

function typeOf(section: CustomSection): string {
  return section.section_type || 'evidence';
}

function find(sectionId: string): CustomSection | undefined {
  return memoryVault().customSections.find((s) => s.id === sectionId);
}

const evidenceOf = (s: CustomSection) => parseJsonColumn<EvidenceRef[]>('custom_sections', 'evidence', s.evidence, [], 'list');
const linksOf = (s: CustomSection) => parseJsonColumn<VideoLink[]>('custom_sections', 'video_links', s.video_links, [], 'list');

export const memoryLibrary: LibraryRepo = {
  async getCustomSections(sectionType = null) {
    const all = memoryVault().customSections;
    return copy(sectionType ? all.filter((s) => typeOf(s) === sectionType) : all);
  },
  async createCustomSection({ id, name, sortOrder = 0, sectionType = 'evidence' }) {
    const v = memoryVault();
    if (v.customSections.some((s) => s.id === id)) throw new Error(`A section with the id ${id} already exists.`);
    v.customSections.push({ id, name, sort_order: sortOrder ?? 0, section_type: sectionType || 'evidence', evidence: '[]', notes: '', video_links: '[]' });
  },
  async renameCustomSection(sectionId, name) {
    const s = find(sectionId);
    if (s) s.name = name;
  },
  async deleteCustomSection(sectionId) {
    const v = memoryVault();
    v.customSections = v.customSections.filter((s) => s.id !== sectionId);
    v.media = v.media.filter((m) => m.custom_section_id !== sectionId);
  },
  async getCustomSectionContent(sectionId) {
    const s = find(sectionId);
    return s ? { evidence: evidenceOf(s), notes: s.notes || '' } : { evidence: [], notes: '' };
  },
  async saveCustomSectionContent(sectionId, content) {
    if (!Array.isArray(content?.evidence)) throw new Error("The section's evidence list is missing.");
    if (typeof content.notes !== 'string') throw new Error("The section's notes are missing.");
    const s = find(sectionId);
    if (!s) return;
    s.evidence = JSON.stringify(content.evidence);
    s.notes = content.notes;
  },
  async getVideoCustomSectionContent(sectionId) {
    const s = find(sectionId);
    return { videoLinks: s ? linksOf(s) : [] };
  },
  async saveVideoCustomSectionContent(sectionId, content) {
    if (!Array.isArray(content?.videoLinks)) throw new Error("The section's video links are missing.");
    const s = find(sectionId);
    if (s) s.video_links = JSON.stringify(content.videoLinks);
  },
  async getAllCustomSectionEvidence() {
    return memoryVault()
      .customSections.filter((s) => typeOf(s) === 'evidence')
      .map((s) => ({ id: s.id, name: s.name, evidence: evidenceOf(s), notes: s.notes || '' }));
  },
  async getAllCustomSectionVideoLinks() {
    return memoryVault()
      .customSections.filter((s) => s.section_type === 'video')
      .map((s) => ({ id: s.id, name: s.name, video_links: linksOf(s) }));
  },
  // Notes are a desktop feature: reads answer empty lists, writes do nothing.
  async getNoteSections() {
    return [];
  },
  async createNoteSection() {},
  async renameNoteSection() {},
  async deleteNoteSection() {},
  async getNotePages() {
    return [];
  },
  async getAllNotePages() {
    return [];
  },
  async createNotePage() {},
  async updateNotePage() {},
  async getNotePageAttachments() {
    return [];
  },
  async deleteNotePage() {},
};

export const memoryPersonal: PersonalRepo = {
  async getSetting(key) {
    return memoryVault().settings.get(key) ?? null;
  },
  async setSetting(key, value) {
    if (typeof key !== 'string' || key === '') throw new Error('The setting name is missing.');
    if (value === null || value === undefined) throw new Error(`The setting ${key} needs a value.`);
    memoryVault().settings.set(key, String(value));
  },
  async startSession() {
    return nextMemoryId();
  },
  async completeSession() {},
  async getOrSessionById() {
    return null;
  },
  async getAllOrSessions() {
    return [];
  },
};
