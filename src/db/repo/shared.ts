/** The content of a procedure that every surgeon shares (`procedure_shared`). */
import type { EvidenceLibraryRow, EvidenceRef, SharedContent, SharedTextRow, VideoLibraryRow, VideoLink } from '../types';
import { vault } from './access';
import type { SharedRepo } from './contracts';
import { decryptFields, decryptRows, decryptValue, encryptFields, SHARED_ENC_FIELDS } from './crypt';
import { listText, parseJsonColumn, procedureFilter } from './sql';

const TABLE = 'procedure_shared';
const TEXT_FIELDS = ['overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence_notes'] as const;

type StoredShared = Omit<SharedContent, 'evidence' | 'video_links'> & { evidence: unknown; video_links: unknown };

export function parseEvidence(text: unknown, table = TABLE): EvidenceRef[] {
  return parseJsonColumn<EvidenceRef[]>(table, 'evidence', text, [], 'list');
}

export function parseVideoLinks(text: unknown, table = TABLE): VideoLink[] {
  return parseJsonColumn<VideoLink[]>(table, 'video_links', text, [], 'list');
}

async function readShared(procId: string): Promise<SharedContent | null> {
  const rows = await vault().active.select<StoredShared>(`SELECT * FROM ${TABLE} WHERE procedure_id = ?`, [procId]);
  if (rows.length === 0) return null;
  const row = (await decryptFields(rows[0], SHARED_ENC_FIELDS)) as StoredShared;
  return { ...row, evidence: parseEvidence(row.evidence), video_links: parseVideoLinks(row.video_links) };
}

export const sqlShared: SharedRepo = {
  getSharedContent: readShared,

  async getSharedContentFull(procId) {
    const row = await readShared(procId);
    if (!row) return null;
    return { ...row, evidence_notes: row.evidence_notes || '' };
  },

  async upsertSharedContent(procId, fields) {
    const input = fields ?? {};
    // Lists are checked and every text encrypted before anything is written.
    const evidence = listText(input.evidence, 'evidence list');
    const videoLinks = listText(input.video_links, 'list of video links');
    const enc = await encryptFields(input, SHARED_ENC_FIELDS);
    const texts = TEXT_FIELDS.map((f) => {
      const v = (enc as Record<string, unknown>)[f];
      return v === undefined ? '' : (v as string | null);
    });
    await vault().active.execute(
      `INSERT INTO ${TABLE} (procedure_id, overview, indications, contraindications, anatomy, general_notes, evidence_notes,
                             evidence, video_links, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))
       ON CONFLICT(procedure_id) DO UPDATE SET
         overview = excluded.overview, indications = excluded.indications,
         contraindications = excluded.contraindications, anatomy = excluded.anatomy,
         general_notes = excluded.general_notes, evidence_notes = excluded.evidence_notes,
         evidence = excluded.evidence, video_links = excluded.video_links, updated_at = excluded.updated_at`,
      [procId, ...texts, evidence, videoLinks],
    );
  },

  async getAllProcedureShared(procedureIds) {
    const only = procedureFilter('procedure_id', procedureIds);
    const rows = await vault().active.select<SharedTextRow>(
      `SELECT procedure_id, overview, indications, contraindications, anatomy, general_notes FROM ${TABLE}${only.where} ORDER BY rowid`,
      only.values,
    );
    return decryptRows(rows, SHARED_ENC_FIELDS);
  },

  async getAllEvidenceLibrary(procedureIds) {
    const only = procedureFilter('ps.procedure_id', procedureIds);
    const rows = await vault().active.select<{ procedure_id: string; evidence: unknown; evidence_notes: string | null; procedure_name: string; subspecialty_id: string }>(
      `SELECT ps.procedure_id, ps.evidence, ps.evidence_notes, p.name AS procedure_name, p.subspecialty_id
         FROM ${TABLE} ps JOIN procedures p ON p.id = ps.procedure_id${only.where} ORDER BY ps.rowid`,
      only.values,
    );
    return Promise.all(
      rows.map(async (row): Promise<EvidenceLibraryRow> => ({
        procedure_id: row.procedure_id,
        evidence: parseEvidence(row.evidence),
        evidence_notes: ((await decryptValue(row.evidence_notes)) as string | null) || '',
        procedure_name: row.procedure_name,
        subspecialty_id: row.subspecialty_id,
      })),
    );
  },

  async getAllVideoLibrary(procedureIds) {
    const only = procedureFilter('ps.procedure_id', procedureIds);
    const rows = await vault().active.select<{ procedure_id: string; video_links: unknown; procedure_name: string; subspecialty_id: string }>(
      `SELECT ps.procedure_id, ps.video_links, p.name AS procedure_name, p.subspecialty_id
         FROM ${TABLE} ps JOIN procedures p ON p.id = ps.procedure_id${only.where} ORDER BY ps.rowid`,
      only.values,
    );
    return rows.map<VideoLibraryRow>((row) => ({
      procedure_id: row.procedure_id,
      video_links: parseVideoLinks(row.video_links),
      procedure_name: row.procedure_name,
      subspecialty_id: row.subspecialty_id,
    }));
  },
};
