/**
 * The circuit breaker that stops the outbox from calling a service that is
 * down: 5 consecutive transient failures open it for 30 s; then one probe is
 * let through (half-open); a failed probe doubles the wait up to 300 s, a
 * success closes it again.
 */

export type BreakerState = 'closed' | 'open' | 'half-open';

export const BREAKER_FAILURE_THRESHOLD = 5;
export const BREAKER_BASE_WAIT_MS = 30_000;
export const BREAKER_MAX_WAIT_MS = 300_000;

const TAG = '[DovelBreaker]';

export interface CircuitBreaker {
  canAttempt(): boolean;
  recordSuccess(): void;
  recordFailure(): void;
  /** Hands the half-open probe back without judging the service (an authentication error says nothing of it). */
  releaseProbe(): void;
  reset(): void;
  getState(): BreakerState;
  getFailureCount(): number;
  msUntilRetry(): number;
  /** Registers a listener called with true while the breaker is not closed; returns its unregister function. */
  onServiceDown(listener: (down: boolean) => void): () => void;
}

export interface BreakerOptions {
  now?: () => number;
  onStateChange?: (state: BreakerState) => void;
}

export function createCircuitBreaker(opts: BreakerOptions = {}): CircuitBreaker {
  const now = opts.now ?? (() => Date.now());
  let state: BreakerState = 'closed';
  let failures = 0;
  let openedAt = 0;
  let waitMs = BREAKER_BASE_WAIT_MS;
  let probeOut = false;
  const listeners = new Set<(down: boolean) => void>();

  function setState(next: BreakerState) {
    if (next === state) return;
    state = next;
    try {
      opts.onStateChange?.(next);
    } catch {
      // a listener's failure is not the breaker's
    }
    for (const l of [...listeners]) {
      try {
        l(next !== 'closed');
      } catch {
        // ignored, as above
      }
    }
  }

  function open() {
    openedAt = now();
    probeOut = false;
    setState('open');
  }

  return {
    canAttempt() {
      if (state === 'closed') return true;
      if (state === 'open') {
        if (now() - openedAt < waitMs) return false;
        probeOut = false;
        setState('half-open');
      }
      if (probeOut) return false;
      probeOut = true;
      return true;
    },
    recordSuccess() {
      failures = 0;
      waitMs = BREAKER_BASE_WAIT_MS;
      probeOut = false;
      if (state !== 'closed') {
        console.info(TAG, 'service reachable again — resuming normal sync');
        setState('closed');
      }
    },
    recordFailure() {
      if (state === 'half-open') {
        waitMs = Math.min(waitMs * 2, BREAKER_MAX_WAIT_MS);
        open();
        console.warn(TAG, `still unreachable — waiting ${Math.round(waitMs / 1000)}s before the next probe`);
        return;
      }
      failures += 1;
      if (state === 'closed' && failures >= BREAKER_FAILURE_THRESHOLD) {
        open();
        console.warn(
          TAG,
          `${failures} consecutive failures — pausing sync for ${Math.round(waitMs / 1000)}s. Queued work is safe and will drain when the service returns.`,
        );
      }
    },
    releaseProbe() {
      probeOut = false;
    },
    reset() {
      failures = 0;
      waitMs = BREAKER_BASE_WAIT_MS;
      probeOut = false;
      setState('closed');
    },
    getState: () => state,
    getFailureCount: () => failures,
    msUntilRetry: () => (state === 'open' ? Math.max(0, waitMs - (now() - openedAt)) : 0),
    onServiceDown(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
