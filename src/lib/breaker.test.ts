// The circuit breaker on a controlled clock.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCircuitBreaker } from './breaker';

function setup() {
  let t = 1_000_000;
  const clock = { now: () => t, advance: (ms: number) => void (t += ms) };
  const changes: string[] = [];
  const breaker = createCircuitBreaker({ now: clock.now, onStateChange: (s) => changes.push(s) });
  const down: boolean[] = [];
  breaker.onServiceDown((d) => down.push(d));
  return { breaker, clock, changes, down };
}

afterEach(() => vi.restoreAllMocks());

describe('circuit breaker', () => {
  it('opens after 5 consecutive transient failures, for 30 s', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { breaker, clock, down } = setup();
    for (let i = 0; i < 4; i++) breaker.recordFailure();
    expect(breaker.getState()).toBe('closed');
    expect(breaker.canAttempt()).toBe(true);
    breaker.recordFailure();
    expect(breaker.getState()).toBe('open');
    expect(console.warn).toHaveBeenCalledWith(
      '[DovelBreaker]',
      '5 consecutive failures — pausing sync for 30s. Queued work is safe and will drain when the service returns.',
    );
    expect(breaker.canAttempt()).toBe(false);
    clock.advance(29_999);
    expect(breaker.msUntilRetry()).toBe(1);
    expect(breaker.canAttempt()).toBe(false);
    clock.advance(1);
    expect(breaker.canAttempt()).toBe(true); // the one probe
    expect(breaker.getState()).toBe('half-open');
    expect(breaker.canAttempt()).toBe(false);
    expect(down).toEqual([true, true]);
  });

  it('a success in between resets the count', () => {
    const { breaker } = setup();
    for (let i = 0; i < 4; i++) breaker.recordFailure();
    breaker.recordSuccess();
    for (let i = 0; i < 4; i++) breaker.recordFailure();
    expect(breaker.getState()).toBe('closed');
    expect(breaker.getFailureCount()).toBe(4);
  });

  it('failed probes wait 60, 120, 240, then 300 s; a successful probe closes it at 30 s again', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const { breaker, clock, changes, down } = setup();
    for (let i = 0; i < 5; i++) breaker.recordFailure();
    const waits: number[] = [];
    let wait = 30_000;
    for (let probe = 0; probe < 5; probe++) {
      clock.advance(wait);
      expect(breaker.canAttempt()).toBe(true);
      breaker.recordFailure();
      wait = breaker.msUntilRetry();
      waits.push(wait / 1000);
      clock.advance(wait - 1);
      expect(breaker.canAttempt()).toBe(false);
      clock.advance(1 - wait); // back to the moment of the failure
    }
    expect(waits).toEqual([60, 120, 240, 300, 300]);
    expect(console.warn).toHaveBeenLastCalledWith('[DovelBreaker]', 'still unreachable — waiting 300s before the next probe');

    clock.advance(wait);
    expect(breaker.canAttempt()).toBe(true);
    breaker.recordSuccess();
    expect(breaker.getState()).toBe('closed');
    expect(console.info).toHaveBeenCalledWith('[DovelBreaker]', 'service reachable again — resuming normal sync');
    for (let i = 0; i < 5; i++) breaker.recordFailure();
    expect(breaker.msUntilRetry()).toBe(30_000);
    expect(changes.slice(-3)).toEqual(['half-open', 'closed', 'open']);
    expect(down.slice(-2)).toEqual([false, true]);
  });

  it('a released probe is handed out again; reset closes at once', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { breaker, clock } = setup();
    for (let i = 0; i < 5; i++) breaker.recordFailure();
    clock.advance(30_000);
    expect(breaker.canAttempt()).toBe(true);
    expect(breaker.canAttempt()).toBe(false);
    breaker.releaseProbe();
    expect(breaker.canAttempt()).toBe(true);
    breaker.reset();
    expect([breaker.getState(), breaker.getFailureCount(), breaker.msUntilRetry()]).toEqual(['closed', 0, 0]);
  });

  it('a failing listener does not stop the others', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const breaker = createCircuitBreaker();
    const seen: boolean[] = [];
    breaker.onServiceDown(() => {
      throw new Error('listener');
    });
    const off = breaker.onServiceDown((d) => seen.push(d));
    for (let i = 0; i < 5; i++) breaker.recordFailure();
    off();
    breaker.reset();
    expect(seen).toEqual([true]);
  });
});
