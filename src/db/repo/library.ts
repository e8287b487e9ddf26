/** Custom sections of the evidence and video libraries, and the notes sections and pages. */
import type { CustomSection, JsonValue, NotePage, NoteSection } from '../types';
import { vault } from './access';
import type { LibraryRepo } from './contracts';
import { decryptRows, encryptValue, NOTE_PAGE_ENC_FIELDS } from './crypt';
import { parseEvidence, parseVideoLinks } from './shared';
import { listText, nameValue, parseJsonColumn, requireText } from './sql';

const SECTIONS = 'custom_sections';

export const sqlLibrary: LibraryRepo = {
  async getCustomSections(sectionType = null) {
    const db = vault().active;
    if (sectionType) {
      return db.select<CustomSection>(`SELECT * FROM ${SECTIONS} WHERE section_type = ? ORDER BY sort_order, created_at`, [sectionType]);
    }
    return db.select<CustomSection>(`SELECT * FROM ${SECTIONS} ORDER BY sort_order, created_at`);
  },

  async createCustomSection({ id, name, sortOrder = 0, sectionType = 'evidence' }) {
    await vault().active.execute(`INSERT INTO ${SECTIONS} (id, name, sort_order, section_type) VALUES (?, ?, ?, ?)`, [
      requireText(id, 'section id'),
      nameValue(name, 'section name'),
      sortOrder ?? 0,
      sectionType || 'evidence',
    ]);
  },

  async renameCustomSection(sectionId, name) {
    await vault().active.execute(`UPDATE ${SECTIONS} SET name = ? WHERE id = ?`, [nameValue(name, 'section name'), sectionId]);
  },

  async deleteCustomSection(sectionId) {
    // The section's files and the section go together.
    await vault().transaction(async (tx) => {
      await tx.execute('DELETE FROM media WHERE custom_section_id = ?', [sectionId]);
      await tx.execute(`DELETE FROM ${SECTIONS} WHERE id = ?`, [sectionId]);
    });
  },

  async getCustomSectionContent(sectionId) {
    const rows = await vault().active.select<{ evidence: unknown; notes: string | null }>(`SELECT evidence, notes FROM ${SECTIONS} WHERE id = ?`, [
      sectionId,
    ]);
    if (rows.length === 0) return { evidence: [], notes: '' };
    return { evidence: parseEvidence(rows[0].evidence, SECTIONS), notes: rows[0].notes || '' };
  },

  async saveCustomSectionContent(sectionId, content) {
    const evidence = content?.evidence;
    const notes = content?.notes;
    if (evidence !== undefined && evidence !== null && !Array.isArray(evidence)) throw new Error("The section's evidence must be a list.");
    if (notes !== undefined && notes !== null && typeof notes !== 'string') throw new Error("The section's notes must be a text.");
    // A missing list or notes reaches the engine as NULL and fails on the NOT NULL columns.
    await vault().active.execute(`UPDATE ${SECTIONS} SET evidence = ?, notes = ? WHERE id = ?`, [
      Array.isArray(evidence) ? JSON.stringify(evidence) : null,
      notes ?? null,
      sectionId,
    ]);
  },

  async getVideoCustomSectionContent(sectionId) {
    const rows = await vault().active.select<{ video_links: unknown }>(`SELECT video_links FROM ${SECTIONS} WHERE id = ?`, [sectionId]);
    if (rows.length === 0) return { videoLinks: [] };
    return { videoLinks: parseVideoLinks(rows[0].video_links, SECTIONS) };
  },

  async saveVideoCustomSectionContent(sectionId, content) {
    const links = content?.videoLinks;
    if (!Array.isArray(links)) throw new Error("The section's video links are missing.");
    await vault().active.execute(`UPDATE ${SECTIONS} SET video_links = ? WHERE id = ?`, [listText(links, 'list of video links'), sectionId]);
  },

  async getAllCustomSectionEvidence() {
    const rows = await vault().active.select<{ id: string; name: string; evidence: unknown; notes: string | null }>(
      `SELECT id, name, evidence, notes FROM ${SECTIONS} WHERE COALESCE(section_type, 'evidence') = 'evidence'`,
    );
    return rows.map((r) => ({ id: r.id, name: r.name, evidence: parseEvidence(r.evidence, SECTIONS), notes: r.notes || '' }));
  },

  async getAllCustomSectionVideoLinks() {
    const rows = await vault().active.select<{ id: string; name: string; video_links: unknown }>(
      `SELECT id, name, video_links FROM ${SECTIONS} WHERE section_type = 'video'`,
    );
    return rows.map((r) => ({ id: r.id, name: r.name, video_links: parseVideoLinks(r.video_links, SECTIONS) }));
  },

  async getNoteSections() {
    return vault().active.select<NoteSection>('SELECT * FROM note_sections ORDER BY sort_order, created_at');
  },

  async createNoteSection({ id, name, sortOrder = 0 }) {
    await vault().active.execute('INSERT INTO note_sections (id, name, sort_order) VALUES (?, ?, ?)', [
      requireText(id, 'notes section id'),
      typeof name === 'string' ? name : 'New Section',
      sortOrder ?? 0,
    ]);
  },

  async renameNoteSection(sectionId, name) {
    if (typeof name !== 'string') throw new Error('The notes section needs a name.');
    await vault().active.execute('UPDATE note_sections SET name = ? WHERE id = ?', [name, sectionId]);
  },

  async deleteNoteSection(sectionId) {
    await vault().active.execute('DELETE FROM note_sections WHERE id = ?', [sectionId]);
  },

  async getNotePages(sectionId) {
    const rows = await vault().active.select<NotePage>('SELECT * FROM note_pages WHERE section_id = ? ORDER BY sort_order, created_at', [sectionId]);
    return decryptRows(rows, NOTE_PAGE_ENC_FIELDS);
  },

  async getAllNotePages() {
    const rows = await vault().active.select<NotePage>('SELECT * FROM note_pages ORDER BY section_id, sort_order, created_at');
    return decryptRows(rows, NOTE_PAGE_ENC_FIELDS);
  },

  async createNotePage({ id, sectionId, title, sortOrder = 0 }) {
    await vault().active.execute('INSERT INTO note_pages (id, section_id, title, content, sort_order) VALUES (?, ?, ?, ?, ?)', [
      requireText(id, 'page id'),
      requireText(sectionId, 'notes section of the page'),
      typeof title === 'string' ? title : 'Untitled Page',
      await encryptValue('{}'),
      sortOrder ?? 0,
    ]);
  },

  async updateNotePage(pageId, parts) {
    const p = parts ?? {};
    const columns: string[] = [];
    const values: unknown[] = [];
    if (p.title !== undefined) {
      if (typeof p.title !== 'string') throw new Error('A page title must be a text.');
      columns.push('title');
      values.push(p.title);
    }
    if (p.content !== undefined) {
      const text = typeof p.content === 'string' ? p.content : JSON.stringify(p.content);
      columns.push('content');
      values.push(await encryptValue(text));
    }
    if (p.attachments !== undefined) {
      columns.push('attachments');
      values.push(listText(p.attachments, 'list of attachments'));
    }
    if (columns.length === 0) return;
    await vault().active.execute(
      `UPDATE note_pages SET ${columns.map((c) => `${c} = ?`).join(', ')}, updated_at = datetime('now') WHERE id = ?`,
      [...values, pageId],
    );
  },

  async getNotePageAttachments(pageId) {
    const rows = await vault().active.select<{ attachments: unknown }>('SELECT attachments FROM note_pages WHERE id = ?', [pageId]);
    // A damaged list reads as no attachments, so the page still opens; the warning names it.
    try {
      return parseJsonColumn<JsonValue[]>('note_pages', 'attachments', rows[0]?.attachments, [], 'list');
    } catch (err) {
      console.warn(`[Selvane] Reading the attachments of note page ${pageId} as none:`, err instanceof Error ? err.message : err);
      return [];
    }
  },

  async deleteNotePage(pageId) {
    await vault().active.execute('DELETE FROM note_pages WHERE id = ?', [pageId]);
  },
};
