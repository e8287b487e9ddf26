// How the outbox reads a failed push.
import { describe, expect, it } from 'vitest';
import { CloudWriteError } from './push';
import { isAuthError, isRlsRejection, isTransientError, outboxErrorText } from './syncErrors';

const cloud = (status: number, fields: Record<string, string> = {}) => new CloudWriteError(fields, status);

describe('error classes', () => {
  // [case, error, transient, auth, rls]
  it.each<[string, unknown, boolean, boolean, boolean]>([
    ['fetch type error (browser)', new TypeError('Failed to fetch'), true, false, false],
    ['fetch type error (WebKit)', new TypeError('Load failed'), true, false, false],
    ['client network failure, status 0', cloud(0, { message: 'TypeError: Load failed' }), true, false, false],
    ['WebKit words without a status', new Error('Could not connect to the server.'), true, false, false],
    ['WebKit lost connection', { message: 'The network connection was lost.' }, true, false, false],
    ['503', cloud(503, { message: 'Service Unavailable' }), true, false, false],
    ['408', cloud(408), true, false, false],
    ['429', cloud(429), true, false, false],
    ['status of the wrapped error', { message: 'x', cause: { status: 502 } }, true, false, false],
    ['409 with network-like words is not transient', cloud(409, { message: 'timeout on conflict' }), false, false, false],
    ['node ECONNREFUSED', { message: 'connect ECONNREFUSED 127.0.0.1:54321' }, true, false, false],
    ['401 expired JWT', cloud(401, { message: 'JWT expired', code: 'PGRST301' }), false, true, false],
    ['401 with 42501 (anonymous request) is an auth problem', cloud(401, { code: '42501', message: 'permission denied' }), false, true, true],
    ['refresh token words', new Error('Invalid Refresh Token: Already Used'), false, true, false],
    ['403 row-level security', cloud(403, { code: '42501', message: 'new row violates row-level security policy' }), false, false, true],
    ['RLS in the details', cloud(400, { message: 'denied', details: 'violates row-level security policy for table' }), false, false, true],
    ['plain 400', cloud(400, { message: 'bad column' }), false, false, false],
  ])('%s', (_name, error, transient, auth, rls) => {
    expect([isTransientError(error), isAuthError(error), isRlsRejection(error)]).toEqual([transient, auth, rls]);
  });

  it('joins message, details, hint and code, leaving out empty parts', () => {
    expect(outboxErrorText(cloud(400, { message: 'm', details: '', hint: 'h', code: '23505' }))).toBe('m | h | 23505');
    expect(outboxErrorText('plain text')).toBe('plain text');
    expect(outboxErrorText(42)).toBe('42');
  });
});
