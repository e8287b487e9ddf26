/**
 * Test helpers of the video screens: a real vault through the bridge host
 * with a small library, waiting for what a screen shows, and the screen's
 * controls found by their visible names.
 */
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { unmountAll } from '../../../ui/testing/dom';
import * as db from '../../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../../db/testing/vaultTesting';
import { installBridgeHost } from '../../../platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../../store';
import { contentWritesSettled } from '../../contentWriter';

export const ACCOUNT = 'acct-videos';
let serial = 0;

/** A fresh personal vault with Knee (tka, acl), two surgeons and the store holding them. */
export async function freshVideoVault(): Promise<void> {
  useStore.setState({ ...initialStoreFields(), selectedProcId: null, sharedContent: null, authUser: null, isAuthenticated: false });
  await db.initDB({ kind: 'personal', userId: `${ACCOUNT}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL Reconstruction' });
  await db.createSurgeon({ id: 'dr_a', name: 'Dr A' });
  await db.createSurgeon({ id: 'dr_b', name: 'Dr B' });
  useStore.setState({
    surgeons: await db.getSurgeons(),
    procedures: await db.getProcedures(),
    subspecialties: await db.getSubspecialties(),
  });
}

/**
 * Waits (inside act) until `probe` answers something other than
 * undefined/false/null. A busy machine may take long over a vault round trip,
 * so the wait is bounded only to name what never came, well inside the
 * suite's per-test limit, not to expect any speed.
 */
export async function until<T>(what: string, probe: () => T | undefined | false | null, patienceMs = 30_000): Promise<T> {
  const giveUpAt = Date.now() + patienceMs;
  for (;;) {
    const got = probe();
    if (got !== undefined && got !== false && got !== null) return got;
    if (Date.now() > giveUpAt) throw new Error(`timed out waiting for ${what}`);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
}

const LOADING_TEXTS = ['Loading library…', 'Loading videos…'];

/**
 * Waits until a video screen's first reads have answered: no loading text
 * and no list still marked aria-busy. Only then does it show the vault's
 * data; a fixed pause is no promise of that on a loaded machine.
 */
export const loaded = (scope: HTMLElement) =>
  until('the first reads of the screen', () => !scope.querySelector('[aria-busy="true"]') && !LOADING_TEXTS.some((t) => scope.textContent?.includes(t)));

/**
 * Lets answers already on their way and their effects run. It promises
 * nothing about work still in flight: wait for that with `until`, `loaded`
 * or the content writer's `contentWritesSettled`.
 */
export const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 30));
  });

export const buttonNamed = (scope: ParentNode, name: string) =>
  [...scope.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name) as HTMLButtonElement | undefined;

export const inputNamed = (scope: ParentNode, label: string) => scope.querySelector(`input[aria-label="${label}"]`) as HTMLInputElement;

export const textOf = (scope: ParentNode, selector: string) => [...scope.querySelectorAll(selector)].map((e) => e.textContent?.trim() ?? '');

/**
 * For a test file: the bridge host, and before each test a fresh vault
 * (freshVideoVault); after each, the screens unmounted, the writes settled
 * and the read-only guard off again.
 */
export function installVideoVault() {
  const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
  installMemoryStorage();
  beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
  beforeEach(async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    await freshVideoVault();
  });
  afterEach(async () => {
    unmountAll();
    await contentWritesSettled();
    db.setScopeReadOnly(false);
    db.setBlockedWriteHandler(null);
    cancelPendingEdits();
    vi.restoreAllMocks();
  });
  return bridge;
}
