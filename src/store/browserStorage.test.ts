// Browser storage that refuses, and keys kept per vault.
import { afterEach, describe, expect, it } from 'vitest';
import { initDB } from '../db';
import { installMemoryStorage } from '../db/testing/vaultTesting';
import { readStorage, readStorageJson, removeStorage, scopedStorageKey, writeStorage, writeStorageJson } from './browserStorage';

const g = globalThis as { localStorage?: Storage };
afterEach(() => {
  delete g.localStorage;
});

function refusingStorage(): Storage {
  const fail = () => {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
  return { length: 0, key: fail, getItem: fail, setItem: fail, removeItem: fail, clear: fail } as unknown as Storage;
}

describe('browser storage', () => {
  it.each([
    ['storage whose every call throws', () => void (g.localStorage = refusingStorage())],
    ['storage that cannot even be reached', () => Object.defineProperty(globalThis, 'localStorage', { configurable: true, get: () => { throw new DOMException('denied', 'SecurityError'); } })],
    ['no storage at all', () => undefined],
  ])('never throws with %s: reads count as absent, writes change nothing', (_name, install) => {
    install();
    expect(() => writeStorage('dovel_last_proc', 'tka')).not.toThrow();
    expect(() => writeStorageJson('dovel_active_scope', { kind: 'personal' })).not.toThrow();
    expect(() => removeStorage('dovel_last_proc')).not.toThrow();
    expect(readStorage('dovel_last_proc')).toBeNull();
    expect(readStorageJson('dovel_active_scope')).toBeNull();
  });

  it('answers null for a stored value that is not JSON, and skips values JSON cannot hold', () => {
    installMemoryStorage();
    writeStorage('dovel_active_scope', '{"kind":');
    expect(readStorageJson('dovel_active_scope')).toBeNull();
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    writeStorageJson('x', circular);
    writeStorageJson('y', undefined);
    expect([readStorage('x'), readStorage('y')]).toEqual([null, null]);
  });
});

describe('scopedStorageKey', () => {
  it('keeps the key in personal scope and appends "_ws_" and the program id in a program', async () => {
    await initDB({ kind: 'personal', userId: 'u1' });
    expect(scopedStorageKey('dovel_last_proc')).toBe('dovel_last_proc');
    await initDB({ kind: 'workspace', workspaceId: 'prog-7', userId: 'u1' });
    expect(scopedStorageKey('dovel_last_proc')).toBe('dovel_last_proc_ws_prog-7');
    expect(scopedStorageKey('dovel_last_surgeon', { kind: 'personal', workspaceId: null })).toBe('dovel_last_surgeon');
  });
});
