import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fixture from './fixtures/envelope.json';
import {
  LOCKED_PLACEHOLDER,
  PLACEHOLDER_REFUSAL_MESSAGE,
  SECRET_SETTING_LOCKED_MESSAGE,
  UNVERIFIED_PLACEHOLDER,
  decryptFields,
  decryptValue,
  encryptFields,
  encryptSettingValue,
  encryptValue,
  hasVaultKey,
  isDecryptPlaceholder,
  setVaultPassphrase,
  setVaultSalts,
} from './crypto';

/** Opens an envelope with Node's own crypto, independently of the page code. */
function nodeDecrypt(envelope: string, passphrase: string, salt: string): string {
  const [prefix, iv, sealed] = envelope.split(':');
  expect(prefix).toBe('kzenc1');
  const key = pbkdf2Sync(Buffer.from(passphrase, 'utf8'), Buffer.from(salt, 'utf8'), 100_000, 32, 'sha256');
  const bytes = Buffer.from(sealed, 'base64');
  const d = createDecipheriv('aes-256-gcm', key, Buffer.from(iv, 'base64'));
  d.setAuthTag(bytes.subarray(bytes.length - 16));
  return Buffer.concat([d.update(bytes.subarray(0, bytes.length - 16)), d.final()]).toString('utf8');
}

function flipByte(envelope: string): string {
  const [prefix, iv, sealed] = envelope.split(':');
  const bytes = Buffer.from(sealed, 'base64');
  bytes[3] ^= 0x01;
  return `${prefix}:${iv}:${bytes.toString('base64')}`;
}

beforeEach(() => {
  setVaultPassphrase(null);
  setVaultSalts([fixture.salt]);
});
afterEach(() => vi.restoreAllMocks());

describe('envelope format', () => {
  it('opens an envelope made by Node crypto from the committed inputs', async () => {
    setVaultPassphrase(fixture.passphrase);
    expect(await decryptValue(fixture.envelope)).toBe(fixture.plaintext);
  });

  it('makes envelopes Node crypto opens, with a fresh IV each time', async () => {
    setVaultPassphrase(fixture.passphrase);
    const a = (await encryptValue(fixture.plaintext)) as string;
    const b = (await encryptValue(fixture.plaintext)) as string;
    expect(a).toMatch(/^kzenc1:[A-Za-z0-9+/]{16}:[A-Za-z0-9+/=]+$/);
    expect(a).not.toBe(b);
    expect(nodeDecrypt(a, fixture.passphrase, fixture.salt)).toBe(fixture.plaintext);
    expect(nodeDecrypt(b, fixture.passphrase, fixture.salt)).toBe(fixture.plaintext);
    // A number is stored as its text.
    expect(nodeDecrypt((await encryptValue(42)) as string, fixture.passphrase, fixture.salt)).toBe('42');
  });
});

describe('encryptValue', () => {
  it.each([
    ['null', null],
    ['absent', undefined],
    ['empty', ''],
    ['empty list', '[]'],
    ['empty object', '{}'],
    ['an envelope', fixture.envelope],
  ])('passes %s through unchanged', async (_label, value) => {
    setVaultPassphrase(fixture.passphrase);
    expect(await encryptValue(value)).toBe(value);
  });

  it('keeps plaintext while no key is set', async () => {
    expect(hasVaultKey()).toBe(false);
    expect(await encryptValue('plain text')).toBe('plain text');
  });

  it.each([
    ['locked', LOCKED_PLACEHOLDER],
    ['unverified', UNVERIFIED_PLACEHOLDER],
    ['locked with blanks', `  ${LOCKED_PLACEHOLDER}\n`],
    ['unverified with blanks', ` ${UNVERIFIED_PLACEHOLDER} `],
  ])('refuses the %s placeholder, with or without a key', async (_label, value) => {
    expect(isDecryptPlaceholder(value)).toBe(true);
    await expect(encryptValue(value)).rejects.toThrow(PLACEHOLDER_REFUSAL_MESSAGE);
    setVaultPassphrase(fixture.passphrase);
    await expect(encryptValue(value)).rejects.toThrow(PLACEHOLDER_REFUSAL_MESSAGE);
  });
});

describe('decryptValue', () => {
  it('answers plaintext and non-texts as they are, envelopes as LOCKED without a key', async () => {
    expect(await decryptValue('plain')).toBe('plain');
    expect(await decryptValue(7)).toBe(7);
    expect(await decryptValue(null)).toBe(null);
    expect(await decryptValue(fixture.envelope)).toBe(LOCKED_PLACEHOLDER);
  });

  it.each([
    ['a flipped ciphertext byte', () => flipByte(fixture.envelope), fixture.passphrase],
    ['a cut envelope', () => fixture.envelope.slice(0, fixture.envelope.length - 6), fixture.passphrase],
    ['a missing piece', () => fixture.envelope.split(':').slice(0, 2).join(':'), fixture.passphrase],
    ['a wrong key', () => fixture.envelope, 'another-accounts-secret'],
  ])('answers UNVERIFIED for %s and warns', async (_label, make, passphrase) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    setVaultPassphrase(passphrase);
    expect(await decryptValue(make())).toBe(UNVERIFIED_PLACEHOLDER);
    expect(warn.mock.calls[0][0]).toBe('[vaultCrypto] decrypt failed — content may have been modified outside the app');
  });

  it('reads envelopes made under any salt the open vaults know', async () => {
    setVaultPassphrase(fixture.passphrase);
    setVaultSalts(['another-vaults-salt', fixture.salt]);
    expect(await decryptValue(fixture.envelope)).toBe(fixture.plaintext);
    const fresh = (await encryptValue('new text')) as string;
    expect(nodeDecrypt(fresh, fixture.passphrase, 'another-vaults-salt')).toBe('new text');
  });
});

describe('field lists and secret settings', () => {
  it('encrypts and decrypts only the listed, present fields of a copy', async () => {
    setVaultPassphrase(fixture.passphrase);
    const row = { id: 3, setup: 'Supine', draping: null, glove_size: '7.5', pearls: '[]' };
    const sealed = await encryptFields(row, ['setup', 'draping', 'pearls', 'absent']);
    expect(row.setup).toBe('Supine');
    expect(sealed).toMatchObject({ id: 3, draping: null, glove_size: '7.5', pearls: '[]' });
    expect(sealed).not.toHaveProperty('absent');
    expect(String(sealed.setup)).toMatch(/^kzenc1:/);
    expect(await decryptFields(sealed, ['setup', 'draping', 'pearls'])).toEqual(row);
    expect(await decryptFields(null, ['setup'])).toBe(null);
  });

  it('refuses a secret setting while no key is set, and encrypts it once one is', async () => {
    await expect(encryptSettingValue('anthropic_api_key', 'sk-test')).rejects.toThrow(SECRET_SETTING_LOCKED_MESSAGE);
    expect(await encryptSettingValue('oe_email', 'a@b.example')).toBe('a@b.example');
    expect(await encryptSettingValue('gemini_api_key', '')).toBe('');
    setVaultPassphrase(fixture.passphrase);
    const stored = await encryptSettingValue('oe_password', 'hunter2');
    expect(nodeDecrypt(stored, fixture.passphrase, fixture.salt)).toBe('hunter2');
  });
});
