/**
 * Stored-value encryption of the vault's sensitive fields.
 *
 * Envelope: "kzenc1:" + Base64(12-byte IV) + ":" + Base64(AES-256-GCM
 * ciphertext with its 16-byte tag) of the value's UTF-8 bytes, no additional
 * data. A text without the prefix is plaintext.
 *
 * Key: PBKDF2-HMAC-SHA-256, 100,000 iterations, over the UTF-8 bytes of the
 * vault passphrase, salted with the UTF-8 bytes of the vault salt's Base64
 * text. The passphrase is the account's random device secret from the OS
 * secret store (see secret.ts), never a value stored beside the data. The salt
 * is kept in browser storage and, as a copy, in each vault's `_vault_meta`
 * (vault.ts hands the known salts over through `setVaultSalts`).
 */
import { getBrowserStorage } from './storage';

export const ENVELOPE_PREFIX = 'kzenc1:';
export const LOCKED_PLACEHOLDER = '⚠ Locked — sign in to view this content.';
export const UNVERIFIED_PLACEHOLDER =
  '⚠ This entry could not be verified — it may have been modified outside the app.';
export const PLACEHOLDER_REFUSAL_MESSAGE =
  '[vaultCrypto] Refusing to encrypt/save a decrypt-placeholder string as real content — the source data was likely read before the vault key was ready.';
export const SECRET_SETTING_LOCKED_MESSAGE =
  "This secret can't be saved while the vault is locked — sign in and try again.";
export const SALT_STORAGE_KEY = 'brisdel_vault_salt';
export const PBKDF2_ITERATIONS = 100_000;

export const SHARED_ENC_FIELDS = [
  'overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence_notes',
] as const;
export const OVERRIDE_ENC_FIELDS = [
  'setup', 'draping', 'general_notes', 'operative_note', 'xray_preop_notes', 'xray_intraop_notes',
  'xray_postop_notes', 'positioning_extras', 'imaging_notes', 'postop', 'pearls',
] as const;
export const STEP_ENC_FIELDS = ['step_text', 'comment'] as const;
export const IMPLANT_ENC_FIELDS = ['implant_name', 'size', 'detail'] as const;
export const NOTE_PAGE_ENC_FIELDS = ['content'] as const;
export const SETTING_ENC_KEYS = ['anthropic_api_key', 'gemini_api_key', 'oe_password'] as const;

const subtle = () => globalThis.crypto.subtle;
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder('utf-8', { fatal: true });

export function bytesToBase64(bytes: Uint8Array): string {
  let bin = '';
  for (let k = 0; k < bytes.length; k += 0x8000) bin += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
  return btoa(bin);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let k = 0; k < bin.length; k++) out[k] = bin.charCodeAt(k);
  return out;
}

/** Derives the vault key of a passphrase and salt text (one PBKDF2 run). */
export async function deriveVaultKey(passphrase: string, saltText: string): Promise<CryptoKey> {
  const material = await subtle().importKey('raw', utf8.encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return subtle().deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: utf8.encode(saltText), iterations: PBKDF2_ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** The device's salt from browser storage, made on first use. */
export function deviceSalt(): string {
  const storage = getBrowserStorage();
  let salt: string | null;
  try {
    salt = storage?.getItem(SALT_STORAGE_KEY) ?? null;
  } catch {
    salt = null;
  }
  if (salt) return salt;
  if (memorySalt) return memorySalt;
  salt = bytesToBase64(globalThis.crypto.getRandomValues(new Uint8Array(32)));
  try {
    storage?.setItem(SALT_STORAGE_KEY, salt);
  } catch {
    // Storage refused: the salt lives for this page only (the vault keeps its copy).
  }
  memorySalt = salt;
  return salt;
}
let memorySalt: string | null = null;

/** Stores a salt (the vault's copy) in browser storage when it holds none. */
export function rememberDeviceSalt(salt: string): void {
  const storage = getBrowserStorage();
  try {
    if (storage && !storage.getItem(SALT_STORAGE_KEY)) storage.setItem(SALT_STORAGE_KEY, salt);
  } catch {
    // not fatal: the vault keeps its copy
  }
  memorySalt ??= salt;
}

let passphrase: string | null = null;
let salts: string[] = [];
// Pending derivations of the current passphrase, one per salt.
let keys = new Map<string, Promise<CryptoKey>>();

function keyFor(salt: string): Promise<CryptoKey> {
  let k = keys.get(salt);
  if (!k) {
    k = deriveVaultKey(passphrase!, salt);
    k.catch(() => undefined); // awaited by every user; not an unhandled rejection here
    keys.set(salt, k);
  }
  return k;
}

function knownSalts(): string[] {
  return salts.length > 0 ? salts : [deviceSalt()];
}

/**
 * Sets the vault passphrase (the account's device secret); null or empty
 * clears the key. A change starts a new derivation; callers waiting on the
 * earlier one finish with the earlier key.
 */
export function setVaultPassphrase(next: string | null | undefined): void {
  const value = next ? next : null;
  if (value === passphrase) return;
  passphrase = value;
  passphraseGeneration++;
  keyChanges++;
  keys = new Map();
  if (value) void keyFor(knownSalts()[0]);
}

/**
 * The salts the open vaults know, the one new envelopes use first. Decryption
 * tries each, so a vault whose salt copy differs from the device's still reads.
 */
export function setVaultSalts(next: string[]): void {
  const distinct = [...new Set(next.filter((s) => s.length > 0))];
  if (distinct.join(',') !== salts.join(',')) keyChanges++;
  salts = distinct;
  if (passphrase && distinct.length > 0) void keyFor(distinct[0]);
}

let passphraseGeneration = 0;
/** Counts every change of the passphrase or of the known salts. */
let keyChanges = 0;

/**
 * A number that changes whenever the keys envelopes are opened with may
 * have changed (the passphrase, or the salts the open vaults know, even when
 * they change back): texts decrypted while it stayed the same read as they
 * would read now.
 */
export function vaultKeyGeneration(): number {
  return keyChanges;
}

/**
 * Names the keys envelopes are opened with now (empty without a passphrase):
 * it changes whenever the passphrase or the known salts do, so what was read
 * from an envelope under one identity may be remembered until it changes.
 */
export function vaultKeyIdentity(): string {
  return passphrase ? `${passphraseGeneration}:${knownSalts().join(',')}` : '';
}

export function hasVaultKey(): boolean {
  return passphrase !== null;
}

export function isEncryptedValue(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(ENVELOPE_PREFIX);
}

export function isDecryptPlaceholder(value: unknown): boolean {
  if (typeof value !== 'string') return false;
  const t = value.trim();
  return t === LOCKED_PLACEHOLDER || t === UNVERIFIED_PLACEHOLDER;
}

/**
 * One value to its stored text. Null, "", "[]", "{}" and envelopes pass
 * unchanged; a placeholder (also with blanks around it) is refused so it can
 * never be saved over real content; with no key the value stays plaintext.
 */
export async function encryptValue<T>(value: T): Promise<T | string> {
  if (value === null || value === undefined) return value;
  if (value === '' || value === '[]' || value === '{}' || isEncryptedValue(value)) return value;
  if (isDecryptPlaceholder(value)) throw new Error(PLACEHOLDER_REFUSAL_MESSAGE);
  if (!passphrase) return value;
  const key = await keyFor(knownSalts()[0]);
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, utf8.encode(String(value))));
  return `${ENVELOPE_PREFIX}${bytesToBase64(iv)}:${bytesToBase64(sealed)}`;
}

async function open(envelope: string, key: CryptoKey): Promise<string> {
  const parts = envelope.split(':');
  if (parts.length !== 3) throw new Error('malformed envelope');
  const iv = base64ToBytes(parts[1]);
  if (iv.length !== 12) throw new Error('malformed initialisation vector');
  const plain = await subtle().decrypt({ name: 'AES-GCM', iv }, key, base64ToBytes(parts[2]));
  return fromUtf8.decode(plain);
}

/**
 * Whether an envelope opens with this device's vault key, under one of
 * `salts` or the salts the open vaults know. False without a passphrase.
 */
export async function opensWithDeviceKey(envelope: string, salts: readonly string[] = []): Promise<boolean> {
  if (!passphrase || !isEncryptedValue(envelope)) return false;
  for (const salt of new Set([...salts.filter((s) => s.length > 0), ...knownSalts()])) {
    try {
      await open(envelope, await keyFor(salt));
      return true;
    } catch {
      // the next salt
    }
  }
  return false;
}

/** A stored value to its readable text; never rejects (a placeholder stands in). */
export async function decryptValue<T>(value: T): Promise<T | string> {
  if (!isEncryptedValue(value)) return value;
  if (!passphrase) return LOCKED_PLACEHOLDER;
  let failure: unknown;
  for (const salt of knownSalts()) {
    try {
      return await open(value, await keyFor(salt));
    } catch (e) {
      failure = e;
    }
  }
  console.warn('[vaultCrypto] decrypt failed — content may have been modified outside the app', failure);
  return UNVERIFIED_PLACEHOLDER;
}

type Fields = readonly string[];

export async function encryptFields<R extends object>(row: R, fields: Fields): Promise<R> {
  const out = { ...row } as Record<string, unknown>;
  for (const f of fields) {
    if (out[f] !== null && out[f] !== undefined) out[f] = await encryptValue(out[f]);
  }
  return out as R;
}

export async function decryptFields<R extends object>(row: R | null | undefined, fields: Fields): Promise<R | null | undefined> {
  if (row === null || row === undefined) return row;
  const out = { ...row } as Record<string, unknown>;
  await Promise.all(
    fields.map(async (f) => {
      if (out[f] !== null && out[f] !== undefined) out[f] = await decryptValue(out[f]);
    }),
  );
  return out as R;
}

export function decryptRows<R extends object>(rows: readonly R[], fields: Fields): Promise<R[]> {
  return Promise.all(rows.map((r) => decryptFields(r, fields) as Promise<R>));
}

export function isSecretSettingKey(key: string): boolean {
  return (SETTING_ENC_KEYS as readonly string[]).includes(key);
}

/**
 * The stored text of a settings value. A secret key is never stored in the
 * clear: with no vault key such a write is refused (the old value stays).
 */
export async function encryptSettingValue(key: string, value: string): Promise<string> {
  if (!isSecretSettingKey(key)) return value;
  if (isDecryptPlaceholder(value)) throw new Error(PLACEHOLDER_REFUSAL_MESSAGE);
  if (value === '' || value === null || value === undefined) return value;
  if (!hasVaultKey()) throw new Error(SECRET_SETTING_LOCKED_MESSAGE);
  return (await encryptValue(value)) as string;
}
