/**
 * The vault passphrase of an account: a random 256-bit secret of this device,
 * made on first use and kept in the OS secret store by the native secret
 * family. Never stored in the vault or in browser storage.
 */
import { setVaultPassphrase } from './crypto';
import { isDesktopShell, secretGetOrCreate } from './native';

/** The account's device secret (hex text), created when it has none yet. */
export async function getVaultSecret(accountId: string): Promise<string> {
  if (!accountId) throw new Error('A vault secret needs an account id.');
  return secretGetOrCreate(accountId);
}

/**
 * Sets the vault passphrase for an account (null: signed out, no key).
 * Outside the desktop shell nothing is stored, so there is nothing to unlock.
 */
export async function unlockVaultFor(accountId: string | null | undefined): Promise<void> {
  if (!accountId || !isDesktopShell()) {
    setVaultPassphrase(null);
    return;
  }
  setVaultPassphrase(await getVaultSecret(accountId));
}
