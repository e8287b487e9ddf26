/** One surgeon's preferences (`procedure_overrides`) and steps (`procedure_steps`) for a procedure. */
import type {
  CptCode,
  OverrideInput,
  OverrideSearchRow,
  Pearl,
  PostopPlan,
  ProcedureOverride,
  ProcedureStep,
  StepInput,
  StepSearchRow,
} from '../types';
import { OVERRIDE_FLAG_FIELDS, OVERRIDE_SEARCH_TEXT_FIELDS, OVERRIDE_TEXT_FIELDS } from '../types';
import { vault } from './access';
import type { PreferencesRepo } from './contracts';
import { decryptFields, decryptRows, encryptFields, encryptValue, OVERRIDE_ENC_FIELDS, STEP_ENC_FIELDS } from './crypt';
import { flag, parseJsonColumn, placeholders, procedureFilter } from './sql';
import { normaliseSteps } from './stepInput';

const OVERRIDES = 'procedure_overrides';
const STEPS = 'procedure_steps';
/** Steps per multi-row insert: 90 steps × 8 columns = 720 bound values, well under SQLite's limit. */
export const STEP_BATCH = 90;

/** The 25 value columns of a preference row, in the order they are written. */
const OVERRIDE_COLUMNS = [...OVERRIDE_TEXT_FIELDS, 'postop', 'pearls', 'custom_cpt', ...OVERRIDE_FLAG_FIELDS] as const;

/** Columns whose content makes a surgeon count as having preferences for a procedure. */
const CONTENT_TEXT_COLUMNS = [
  'setup',
  'draping',
  'general_notes',
  'operative_note',
  'glove_size',
  'gown_size',
  'music',
  'suture_preference',
  'selected_position',
  'xray_preop_notes',
  'xray_intraop_notes',
  'xray_postop_notes',
  'fluoroscopy',
  'bump_type',
  'positioning_extras',
] as const;

type StoredOverride = Record<string, unknown> & { procedure_id: string; surgeon_id: string };

export async function readOverrideRow<T extends StoredOverride>(row: T): Promise<T & Pick<ProcedureOverride, 'postop' | 'pearls' | 'custom_cpt'>> {
  const dec = (await decryptFields(row, OVERRIDE_ENC_FIELDS)) as T;
  const out = {
    ...dec,
    postop: parseJsonColumn<PostopPlan>(OVERRIDES, 'postop', dec.postop, {}, 'object'),
    pearls: parseJsonColumn<Pearl[]>(OVERRIDES, 'pearls', dec.pearls, [], 'list'),
    custom_cpt: parseJsonColumn<CptCode[]>(OVERRIDES, 'custom_cpt', row.custom_cpt, [], 'list'),
  };
  return out;
}

/** A JSON field as callers hand it, the parsed value or its JSON text; undefined for null, absent or the empty text. */
function givenJson(value: unknown, what: string): unknown {
  if (value === null || value === undefined || value === '') return undefined;
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value) ?? undefined;
  } catch (err) {
    throw new Error(`The ${what} is neither a value nor valid JSON text (${err instanceof Error ? err.message : String(err)}).`, { cause: err });
  }
}

/**
 * The three JSON fields of a preference row as values, from values or JSON
 * texts: null, absent and the empty text give {} or the empty list; a post-op
 * plan that is no object or pearls that are no list are refused; custom CPT
 * codes that are no list are stored as the empty list.
 */
export function overrideJsonValues(input: Record<string, unknown>): Pick<ProcedureOverride, 'postop' | 'pearls' | 'custom_cpt'> {
  const postop = givenJson(input.postop, 'post-op plan') ?? {};
  const pearls = givenJson(input.pearls, 'list of pearls and pitfalls') ?? [];
  if (typeof postop !== 'object' || Array.isArray(postop)) throw new Error('The post-op plan must be an object of texts.');
  if (!Array.isArray(pearls)) throw new Error('The pearls and pitfalls must be a list.');
  let customCpt: unknown;
  try {
    customCpt = givenJson(input.custom_cpt, 'list of custom CPT codes');
  } catch {
    customCpt = undefined;
  }
  return {
    postop: postop as PostopPlan,
    pearls: pearls as Pearl[],
    custom_cpt: Array.isArray(customCpt) ? (customCpt as CptCode[]) : [],
  };
}

/** The stored values of every override column, encrypted, in OVERRIDE_COLUMNS order. */
async function overrideValues(fields: OverrideInput): Promise<unknown[]> {
  const input = (fields ?? {}) as Record<string, unknown>;
  const plain: Record<string, unknown> = {};
  for (const f of OVERRIDE_TEXT_FIELDS) plain[f] = input[f] === undefined ? '' : input[f];
  const json = overrideJsonValues(input);
  plain.postop = JSON.stringify(json.postop);
  plain.pearls = JSON.stringify(json.pearls);
  const enc = (await encryptFields(plain, OVERRIDE_ENC_FIELDS)) as Record<string, unknown>;
  const customCpt = JSON.stringify(json.custom_cpt);
  return OVERRIDE_COLUMNS.map((c) => {
    if (c === 'custom_cpt') return customCpt;
    if ((OVERRIDE_FLAG_FIELDS as readonly string[]).includes(c)) return flag(input[c]);
    return enc[c] ?? null;
  });
}

interface PreparedStep {
  step_text: string;
  is_critical: number;
  comment: string;
  is_highlighted: number;
  uid: string;
}

/** Checks and encrypts every step before the pair's rows are touched. */
async function prepareSteps(steps: StepInput[]): Promise<PreparedStep[]> {
  return Promise.all(
    normaliseSteps(steps).map(async (s): Promise<PreparedStep> => ({
      step_text: (await encryptValue(s.step_text)) as string,
      is_critical: s.is_critical,
      comment: (await encryptValue(s.comment)) as string,
      is_highlighted: s.is_highlighted,
      uid: s.uid,
    })),
  );
}

const SEARCH_OVERRIDE_COLUMNS = ['procedure_id', 'surgeon_id', ...OVERRIDE_SEARCH_TEXT_FIELDS, 'postop', 'pearls', 'custom_cpt'] as const;

export const sqlPreferences: PreferencesRepo = {
  async getOverride(procId, surgeonId) {
    const rows = await vault().active.select<StoredOverride>(`SELECT * FROM ${OVERRIDES} WHERE procedure_id = ? AND surgeon_id = ?`, [
      procId,
      surgeonId,
    ]);
    if (rows.length === 0) return null;
    return (await readOverrideRow(rows[0])) as unknown as ProcedureOverride;
  },

  async upsertOverride(procId, surgeonId, fields) {
    const values = await overrideValues(fields);
    const cols = OVERRIDE_COLUMNS.join(', ');
    const updates = OVERRIDE_COLUMNS.map((c) => `${c} = excluded.${c}`).join(', ');
    await vault().active.execute(
      `INSERT INTO ${OVERRIDES} (procedure_id, surgeon_id, ${cols}, updated_at)
       VALUES (?, ?, ${placeholders(OVERRIDE_COLUMNS.length)}, datetime('now'))
       ON CONFLICT(procedure_id, surgeon_id) DO UPDATE SET ${updates}, updated_at = excluded.updated_at`,
      [procId, surgeonId, ...values],
    );
  },

  async getAllOverridesForProcedure(procId) {
    const rows = await vault().active.select<StoredOverride>(`SELECT * FROM ${OVERRIDES} WHERE procedure_id = ?`, [procId]);
    return Promise.all(rows.map(async (r) => (await readOverrideRow(r)) as unknown as ProcedureOverride));
  },

  async getSurgeonIdsWithContent(procId) {
    const db = vault().active;
    const textTest = CONTENT_TEXT_COLUMNS.map((c) => `(${c} IS NOT NULL AND ${c} != '')`).join(' OR ');
    const listTest = ['pearls', 'custom_cpt'].map((c) => `(${c} IS NOT NULL AND ${c} != '' AND ${c} != '[]')`).join(' OR ');
    const [withPrefs, withSteps] = await Promise.all([
      db.select<{ surgeon_id: string }>(
        `SELECT DISTINCT surgeon_id FROM ${OVERRIDES}
          WHERE procedure_id = ? AND (${textTest} OR ${listTest} OR COALESCE(tourniquet, 0) != 0)`,
        [procId],
      ),
      db.select<{ surgeon_id: string }>(
        `SELECT DISTINCT surgeon_id FROM ${STEPS} WHERE procedure_id = ? AND surgeon_id IS NOT NULL`,
        [procId],
      ),
    ]);
    const ids = withPrefs.map((r) => r.surgeon_id);
    for (const { surgeon_id } of withSteps) if (!ids.includes(surgeon_id)) ids.push(surgeon_id);
    return ids;
  },

  async getSteps(procId, surgeonId) {
    const rows = await vault().active.select<ProcedureStep>(
      `SELECT * FROM ${STEPS} WHERE procedure_id = ? AND surgeon_id = ? ORDER BY step_number`,
      [procId, surgeonId],
    );
    return decryptRows(rows, STEP_ENC_FIELDS);
  },

  async upsertSteps(procId, surgeonId, steps) {
    // Every step is checked and encrypted first; the delete and the inserts run
    // in one transaction, so a refused or failed save keeps the old steps.
    const prepared = await prepareSteps(steps);
    await vault().transaction(async (tx) => {
      await tx.execute(`DELETE FROM ${STEPS} WHERE procedure_id = ? AND surgeon_id = ?`, [procId, surgeonId]);
      for (let start = 0; start < prepared.length; start += STEP_BATCH) {
        const batch = prepared.slice(start, start + STEP_BATCH);
        const values: unknown[] = [];
        batch.forEach((s, i) => {
          values.push(procId, surgeonId, start + i + 1, s.step_text, s.is_critical, s.comment, s.is_highlighted, s.uid);
        });
        const rows = batch.map(() => '(?, ?, ?, ?, ?, ?, ?, ?)').join(', ');
        await tx.execute(
          `INSERT INTO ${STEPS} (procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted, uid) VALUES ${rows}`,
          values,
        );
      }
    });
  },

  async getAllStepsForProcedure(procId) {
    const rows = await vault().active.select<ProcedureStep>(
      `SELECT * FROM ${STEPS} WHERE procedure_id = ? ORDER BY surgeon_id, step_number`,
      [procId],
    );
    return decryptRows(rows, STEP_ENC_FIELDS);
  },

  async getAllSteps(procedureIds) {
    const only = procedureFilter('procedure_id', procedureIds);
    const rows = await vault().active.select<StepSearchRow>(
      `SELECT procedure_id, surgeon_id, step_number, step_text, is_critical FROM ${STEPS}${only.where} ORDER BY rowid`,
      only.values,
    );
    return decryptRows(rows, ['step_text']);
  },

  async getAllOverridesForSearch(procedureIds) {
    const only = procedureFilter('procedure_id', procedureIds);
    const rows = await vault().active.select<StoredOverride>(
      `SELECT ${SEARCH_OVERRIDE_COLUMNS.join(', ')} FROM ${OVERRIDES}${only.where} ORDER BY rowid`,
      only.values,
    );
    return Promise.all(rows.map(async (r) => (await readOverrideRow(r)) as unknown as OverrideSearchRow));
  },
};
