/**
 * Settings and OR checklist runs. Both always live in the personal vault,
 * in every scope, and are not subject to the read-only guard.
 */
import type { OrSession } from '../types';
import { vault } from './access';
import type { PersonalRepo } from './contracts';
import { decryptValue, encryptSettingValue, isDecryptPlaceholder, isSecretSettingKey } from './crypt';
import { requireRowId, requireText } from './sql';

export const sqlPersonal: PersonalRepo = {
  async getSetting(key) {
    const rows = await vault().personal.select<{ value: string }>('SELECT value FROM settings WHERE key = ?', [key]);
    if (rows.length === 0) return null;
    const value = rows[0].value;
    if (!isSecretSettingKey(key)) return value;
    const plain = (await decryptValue(value)) as string | null;
    if (typeof plain === 'string' && isDecryptPlaceholder(plain)) return null;
    return plain;
  },

  async setSetting(key, value) {
    requireText(key, 'setting name');
    // A secret key is never written in the clear: without a vault key the write is refused and the old value stays.
    // A null value reaches the engine as NULL and fails on the NOT NULL `value`.
    const stored = value === null || value === undefined ? null : await encryptSettingValue(key, String(value));
    await vault().personal.execute(
      `INSERT INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))
       ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at`,
      [key, stored],
    );
  },

  async startSession(procId, surgeonId) {
    const res = await vault().personal.execute("INSERT INTO or_sessions (procedure_id, surgeon_id, started_at) VALUES (?, ?, datetime('now'))", [
      requireText(procId, 'procedure of the OR session'),
      requireText(surgeonId, 'surgeon of the OR session'),
    ]);
    return res.lastInsertId;
  },

  async completeSession(sessionId, stepsDone, notes = '') {
    if (!Array.isArray(stepsDone)) throw new Error('The completed steps must be a list.');
    await vault().personal.execute("UPDATE or_sessions SET completed_at = datetime('now'), steps_done = ?, notes = ? WHERE id = ?", [
      JSON.stringify(stepsDone.map((done) => Boolean(done))),
      notes ?? '',
      requireRowId(sessionId, 'OR session id'),
    ]);
  },

  async getOrSessionById(sessionId) {
    const rows = await vault().personal.select<OrSession>('SELECT * FROM or_sessions WHERE id = ?', [requireRowId(sessionId, 'OR session id')]);
    return rows[0] ?? null;
  },

  async getAllOrSessions() {
    return vault().personal.select<OrSession>('SELECT * FROM or_sessions');
  },
};
