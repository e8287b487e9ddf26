/**
 * How the outbox reads a failed push: transient (the service or the network
 * is down: retry and count towards the breaker), an authentication problem
 * (the session is missing or expired: keep the row, touch nothing), or a
 * row-level-security refusal (this account may never write the row: drop it).
 */

interface ErrorLike {
  name?: unknown;
  message?: unknown;
  details?: unknown;
  hint?: unknown;
  code?: unknown;
  status?: unknown;
  cause?: unknown;
}

const asObject = (e: unknown): ErrorLike => (e && typeof e === 'object' ? (e as ErrorLike) : {});
const str = (v: unknown) => (typeof v === 'string' ? v : '');

function statusOf(e: unknown): number | undefined {
  const o = asObject(e);
  if (typeof o.status === 'number') return o.status;
  const inner = asObject(o.cause);
  return typeof inner.status === 'number' ? inner.status : undefined;
}

function wordsOf(e: unknown): string {
  const o = asObject(e);
  const message = typeof e === 'string' ? e : str(o.message);
  return `${message} ${str(o.details)}`.toLowerCase();
}

const NETWORK_WORDS = [
  'failed to fetch',
  'networkerror',
  'network request failed',
  'econnrefused',
  'enotfound',
  'etimedout',
  'econnreset',
  'timeout',
  'socket hang up',
  'service unavailable',
  'upstream connect',
  // WebKit's words for the same failures
  'load failed',
  'could not connect',
  'network connection was lost',
  'internet connection appears to be offline',
];

export function isTransientError(e: unknown): boolean {
  const o = asObject(e);
  if (e instanceof TypeError || o.name === 'TypeError') return true;
  const status = statusOf(e);
  // The client answers status 0 when the request never got a response.
  if (status === 0) return true;
  if (status !== undefined) {
    if (status >= 500 || status === 408 || status === 429) return true;
    if (status >= 400) return false;
  }
  const words = wordsOf(e);
  return NETWORK_WORDS.some((w) => words.includes(w));
}

export function isAuthError(e: unknown): boolean {
  if (statusOf(e) === 401) return true;
  if (asObject(e).code === 'PGRST301') return true;
  const message = (typeof e === 'string' ? e : str(asObject(e).message)).toLowerCase();
  return message.includes('jwt') || message.includes('refresh token') || message.includes('not authenticated');
}

export function isRlsRejection(e: unknown): boolean {
  if (asObject(e).code === '42501') return true;
  return wordsOf(e).includes('row-level security');
}

/** The error's message (or the error as text), details, hint and code, empty parts left out, joined by " | ". */
export function outboxErrorText(e: unknown): string {
  const o = asObject(e);
  const message = typeof e === 'string' ? e : str(o.message) || String(e);
  return [message, str(o.details), str(o.hint), str(o.code)].filter((p) => p !== '').join(' | ');
}
