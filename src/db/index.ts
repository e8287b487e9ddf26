/**
 * The web app's only gateway to the local vault (SQLite through the native
 * SQL family). Repository modules add their re-exports below.
 */
export { blockVaultWrites, isDesktopShell, SqlError, vaultWritesBlocked, type ExecuteResult, type Row, type SqlValue } from './native';
export { joinSharedWrite, openVault, withSharedWrite, withTransaction, withVaultHeld, type SqlHandle } from './handle';
export * from './vault';
export * from './migrate';
export * from './schema';
export * from './crypto';
export * from './secret';
export * from './guard';
export * from './outbox';
export * from './plaintextPass';
export * from './itemUid';
// Repositories of every table family, each choosing the SQL vault or the browser-mode vault per call.
export * from './repositories';
export type * from './types';
export { OVERRIDE_TEXT_FIELDS, OVERRIDE_FLAG_FIELDS } from './types';
export { fileKind, mediaTypeOf, MEDIA_UPDATABLE, type FileKind } from './repo/media';
export { memoryVault, resetInMemoryVault, isSampleRecordId, type InMemoryVault } from './memory';
export { getBrowserStorage, browserStorageKeys } from './storage';
