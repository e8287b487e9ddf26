/**
 * The pull's side of the vault: raw statements on the active vault (no
 * read-only guard: the pull writes what the cloud holds even while a program
 * is offline), run in short transactions so a stage of thousands of rows is
 * not thousands of separate commits. One failing row never stops the others:
 * its statement is rolled back alone, the message warned once per page life.
 */
import { withTransaction, type SqlHandle } from '../../db/handle';
import { errorText, type Row, type SqlValue } from '../../db/native';
import { tagTableError } from '../../db/guard';
import { getActiveHandle } from '../../db/vault';
import type { PendingCheck } from '../reconcile';
import {
  decryptValue,
  encryptFields,
  hasVaultKey,
  isDecryptPlaceholder,
  isEncryptedValue,
  LOCKED_PLACEHOLDER,
  UNVERIFIED_PLACEHOLDER,
  vaultKeyIdentity,
} from '../../db/crypto';

export const SYNC_TAG = '[DovelSync]';

/** Statements per transaction: long enough to be fast, short enough that the page's own reads are not held up. */
export const PULL_BATCH_SIZE = 400;

const warnedMessages = new Set<string>();

/** Warns a failed local write once per distinct message. */
export function warnLocalWriteSkipped(e: unknown): void {
  const message = errorText(e);
  if (warnedMessages.has(message)) return;
  warnedMessages.add(message);
  console.warn(`${SYNC_TAG} local write skipped during pull (further identical errors suppressed):`, message);
}

/** Statement access of one batch. */
export interface LocalTx {
  select<T = Row>(sql: string, values?: SqlValue[]): Promise<T[]>;
  execute(sql: string, values?: SqlValue[]): Promise<{ rowsAffected: number; lastInsertId: number }>;
  /** Runs a write; a failure is tagged with its table, warned once, and answered as false. */
  tryExecute(sql: string, values?: SqlValue[]): Promise<boolean>;
}

function wrap(h: SqlHandle): LocalTx {
  const execute = async (sql: string, values: SqlValue[] = []) => {
    try {
      return await h.execute(sql, values);
    } catch (e) {
      throw tagTableError(sql, e);
    }
  };
  return {
    select: (sql, values = []) => h.select(sql, values),
    execute,
    async tryExecute(sql, values = []) {
      try {
        await execute(sql, values);
        return true;
      } catch (e) {
        warnLocalWriteSkipped(e);
        return false;
      }
    },
  };
}

/** The active vault, outside any transaction. */
export function activeVault(): LocalTx {
  return wrap(getActiveHandle());
}

/**
 * A last look, inside the batch's own transaction, for local edits made since
 * the stage decided what to write: a save that committed (with its outbox
 * row) between the stage's read of the outbox and this batch must win over
 * the older cloud copy. The transaction holds the vault, so no save can slip
 * in between this look and the write.
 */
export interface BatchRecheck<T> {
  /** The pending-edit check, read now through the batch's transaction. */
  pendingIn(tx: LocalTx): Promise<PendingCheck>;
  /** The record an item would overwrite (outbox entity and key part). */
  recordOf(item: T): { entity: string; key: string; stamps?: unknown };
  /** Told about an item left alone because of such an edit. */
  skipped?(item: T): void;
}

/**
 * Runs `each` for every item in transactions of PULL_BATCH_SIZE items. An
 * item whose work throws is warned and skipped; the batch goes on. With a
 * `recheck`, items whose record has gained a local edit meanwhile are skipped.
 */
export async function inBatches<T>(
  items: readonly T[],
  each: (tx: LocalTx, item: T) => Promise<void>,
  recheck?: BatchRecheck<T>,
): Promise<void> {
  for (let start = 0; start < items.length; start += PULL_BATCH_SIZE) {
    const slice = items.slice(start, start + PULL_BATCH_SIZE);
    await withTransaction(getActiveHandle(), async (h) => {
      const tx = wrap(h);
      const pending = recheck ? await recheck.pendingIn(tx) : null;
      for (const item of slice) {
        if (pending && recheck) {
          const { entity, key, stamps } = recheck.recordOf(item);
          if (pending(entity, key, stamps)) {
            recheck.skipped?.(item);
            continue;
          }
        }
        try {
          await each(tx, item);
        } catch (e) {
          warnLocalWriteSkipped(e);
        }
      }
    });
  }
}

/**
 * Encrypts the sensitive fields of a pulled row with this device's key. A
 * field the cloud holds as a decrypt placeholder (another device could not
 * read its copy) keeps the local stored value instead, or the cloud's text
 * when there is no local row. When encryption fails the row is written as
 * pulled.
 */
export async function encryptPulledRow(
  row: Record<string, SqlValue>,
  fields: readonly string[],
  readLocal: () => Promise<Record<string, unknown> | null>,
): Promise<Record<string, SqlValue>> {
  const placeholders = fields.filter((f) => isDecryptPlaceholder(row[f]));
  try {
    if (placeholders.length === 0) return rememberSealed(row, await encryptFields(row, fields), fields);
    const rest = fields.filter((f) => !placeholders.includes(f));
    const out = rememberSealed(row, await encryptFields(row, rest), rest);
    let local: Record<string, unknown> | null = null;
    try {
      local = await readLocal();
    } catch {
      local = null;
    }
    for (const f of placeholders) {
      const v = local?.[f];
      if (local && v !== undefined) out[f] = v as SqlValue;
    }
    console.warn(
      `${SYNC_TAG} cloud row has a decrypt placeholder in [${placeholders.join(', ')}] —`,
      local ? 'kept the local copy instead of overwriting it' : 'no local row to fall back on',
    );
    return out;
  } catch (e) {
    console.warn(`${SYNC_TAG} skipped re-encrypting a pulled row:`, errorText(e));
    return row;
  }
}

/*
 * What pulls read from envelopes (and sealed into them) in this page, while
 * the key stays the same: an envelope's text never changes, so a later pull
 * compares an unchanged vault with the cloud without opening it again. Only
 * the envelopes the last pull met are kept, so it stays the size of the vault.
 */
let memoKey = '';
let memoLast = new Map<string, string>();
let memoNext = new Map<string, string>();

/** Drops what was remembered when the key changed. */
function checkMemoKey(): void {
  const key = vaultKeyIdentity();
  if (key === memoKey) return;
  memoKey = key;
  memoLast = new Map();
  memoNext = new Map();
}

/** Called as a pull starts: keeps what the last pull met. */
export function beginEnvelopeMemo(): void {
  checkMemoKey();
  memoLast = memoNext;
  memoNext = new Map();
}

/** Forgets every remembered envelope (the first pull of a page life; benchmarks). */
export function forgetEnvelopeMemo(): void {
  memoKey = '';
  memoLast = new Map();
  memoNext = new Map();
}

function rememberSealed<R extends Record<string, unknown>>(plain: Record<string, unknown>, sealed: R, fields: readonly string[]): R {
  checkMemoKey();
  for (const f of fields) {
    const v = sealed[f];
    if (isEncryptedValue(v) && v !== plain[f]) memoNext.set(v, String(plain[f]));
  }
  return sealed;
}

async function openEnvelope(envelope: string): Promise<string> {
  let text = memoNext.get(envelope) ?? memoLast.get(envelope);
  if (text === undefined) {
    const opened = String(await decryptValue(envelope));
    // A placeholder is not the envelope's text: it is never remembered.
    if (opened === LOCKED_PLACEHOLDER || opened === UNVERIFIED_PLACEHOLDER) return opened;
    text = opened;
  }
  memoNext.set(envelope, text);
  return text;
}

const valueText = (v: unknown) => (v === null || v === undefined ? '\u0000' : String(v));

/** Whether writing `v` into a sensitive column stores an envelope (see encryptValue). */
const sealsOnWrite = (v: unknown) =>
  hasVaultKey() && v !== null && v !== undefined && v !== '' && v !== '[]' && v !== '{}' && !isEncryptedValue(v);

/**
 * A comparable text of a row's columns: what each one reads as, and for the
 * sensitive ones whether it is stored sealed. A vault row and the cloud row
 * a pull would write over it give the same text exactly when that write
 * would leave the row reading the same and stored the same way — envelopes
 * are compared by their content, never their bytes (each write seals anew).
 * `side` says whether the row is the vault's or the cloud's (plain values a
 * pull would seal). Null when the cloud row holds a decrypt placeholder: that
 * row goes the placeholder path of `encryptPulledRow`, which says what it kept.
 */
export async function contentKey(
  row: Record<string, unknown>,
  columns: readonly string[],
  sensitive: readonly string[],
  side: 'vault' | 'cloud',
): Promise<string | null> {
  checkMemoKey();
  const parts: string[] = [];
  for (const c of columns) {
    const v = row[c];
    if (!sensitive.includes(c)) parts.push(valueText(v));
    else if (isEncryptedValue(v)) parts.push(`E${await openEnvelope(v)}`);
    else if (side === 'cloud' && isDecryptPlaceholder(v)) return null;
    else parts.push(`${side === 'cloud' && sealsOnWrite(v) ? 'E' : 'P'}${valueText(v)}`);
  }
  return parts.join('\u0001');
}
