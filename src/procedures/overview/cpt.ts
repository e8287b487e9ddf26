/** The CPT rows of a procedure and the surgeon's own codes. */
import type { CptCode, Procedure } from '../../db/types';
import { CPT_CODES_BY_PROCEDURE, cptNameForCode } from '../../lib/cpt';

export const CMS_LOOKUP_URL = 'https://www.cms.gov/medicare/physician-fee-schedule/search';
export const STORED_NAME = 'Stored at creation';
export const MANUAL_ENTRY = 'Manual entry';
export const NO_MATCH_NOTICE =
  "Not in the local ortho CPT reference. There's no license-free live CPT database to search — use the CMS lookup above or enter the code manually below.";

export type CptSource = 'stored' | 'curated' | 'none';

/** A procedure's `cpt_codes` read leniently: a JSON text or a list; anything else is none. */
export function storedCptCodes(raw: unknown): string[] {
  let value = raw;
  if (typeof raw === 'string') {
    try {
      value = JSON.parse(raw);
    } catch {
      return [];
    }
  }
  return Array.isArray(value) ? value.filter((c) => c !== null && c !== undefined && String(c).trim() !== '').map(String) : [];
}

export function referenceCptRows(proc: Pick<Procedure, 'id' | 'cpt_codes'> | null | undefined): { rows: CptCode[]; source: CptSource } {
  if (!proc) return { rows: [], source: 'none' };
  const stored = storedCptCodes(proc.cpt_codes);
  if (stored.length > 0) return { rows: stored.map((code) => ({ code, name: cptNameForCode(code) ?? STORED_NAME })), source: 'stored' };
  const curated = CPT_CODES_BY_PROCEDURE[proc.id];
  if (curated && curated.length > 0) return { rows: curated.map((c) => ({ code: c.code, name: c.name })), source: 'curated' };
  return { rows: [], source: 'none' };
}

/** The list with the code added at the end (an earlier entry of it goes); the same list when the code is blank. */
export function withCustomCode(list: readonly CptCode[], code: string, name: string): CptCode[] {
  const c = code.trim().slice(0, 6);
  if (!c) return [...list];
  return [...list.filter((e) => e.code !== c), { code: c, name: name.trim() || MANUAL_ENTRY }];
}

export function customCodesOf(raw: unknown): CptCode[] {
  return Array.isArray(raw) ? raw.filter((e): e is CptCode => !!e && typeof e === 'object' && typeof (e as CptCode).code === 'string') : [];
}
