/**
 * The pass that encrypts sensitive values still stored as plaintext (written
 * while no key was set). Only rows holding such a value are rewritten, and
 * only their listed fields.
 *
 * The pass runs beside the first pull and the user's edits: each rewrite is
 * conditional on the row still holding the values it read, so a value
 * written meanwhile is never put back to the older one (such a row was
 * written with the key set, or is sealed by a later pass).
 */
import {
  IMPLANT_ENC_FIELDS,
  NOTE_PAGE_ENC_FIELDS,
  OVERRIDE_ENC_FIELDS,
  SETTING_ENC_KEYS,
  SHARED_ENC_FIELDS,
  STEP_ENC_FIELDS,
  encryptFields,
  encryptValue,
  hasVaultKey,
  isEncryptedValue,
} from './crypto';
import { guardedExecute } from './guard';
import { isDesktopShell, type SqlValue } from './native';
import { getActiveHandle, getPersonalHandle } from './vault';

const TABLES: readonly (readonly [string, readonly string[]])[] = [
  ['procedure_shared', SHARED_ENC_FIELDS],
  ['procedure_overrides', OVERRIDE_ENC_FIELDS],
  ['procedure_steps', STEP_ENC_FIELDS],
  ['implants', IMPLANT_ENC_FIELDS],
  ['note_pages', NOTE_PAGE_ENC_FIELDS],
];

/** A value `encryptValue` would turn into an envelope. */
function needsEncryption(v: unknown): boolean {
  if (v === null || v === undefined || v === '' || v === '[]' || v === '{}') return false;
  return !isEncryptedValue(v);
}

export async function encryptExistingPlaintextData(): Promise<void> {
  if (!isDesktopShell() || !hasVaultKey()) return;
  const active = getActiveHandle();
  for (const [table, fields] of TABLES) {
    const rows = await active.select<Record<string, unknown>>(`SELECT id, ${fields.join(', ')} FROM ${table}`);
    for (const row of rows) {
      if (!fields.some((f) => needsEncryption(row[f]))) continue;
      const sealed = await encryptFields(row, fields);
      await guardedExecute(
        `UPDATE ${table} SET ${fields.map((f) => `${f} = ?`).join(', ')} WHERE id = ? AND ${fields.map((f) => `${f} IS ?`).join(' AND ')}`,
        [...fields.map((f) => sealed[f] as SqlValue), row.id as SqlValue, ...fields.map((f) => row[f] as SqlValue)],
        active,
      );
    }
  }
  const personal = getPersonalHandle();
  const placeholders = SETTING_ENC_KEYS.map(() => '?').join(', ');
  const settings = await personal.select<{ key: string; value: unknown }>(
    `SELECT key, value FROM settings WHERE key IN (${placeholders})`,
    [...SETTING_ENC_KEYS],
  );
  for (const s of settings) {
    if (!needsEncryption(s.value)) continue;
    await personal.execute('UPDATE settings SET value = ? WHERE key = ? AND value IS ?', [
      (await encryptValue(s.value)) as SqlValue,
      s.key,
      s.value as SqlValue,
    ]);
  }
}
