/** A function that runs `fn` with its latest arguments once `delay` ms pass without a further call. */
export interface Debounced<A extends unknown[]> {
  (...args: A): void;
  /**
   * Runs a waiting call now and answers what it answered; when none waits,
   * answers the end of the calls still running (a save whose delay has just
   * ended), or nothing when none runs.
   */
  flush(): unknown;
  /** True while a call waits. */
  pending(): boolean;
  /** Runs `cb` now when no call waits or runs, else once the last one has ended. */
  whenIdle(cb: () => void): void;
}

/**
 * Lets the store's flush of pending edits run the debounced call, for as long
 * as the owner lives or, after it has gone, until the waiting call has run
 * and ended. Answers the cleanup for the owner's unmount.
 */
export function holdWhilePending(d: Debounced<never[]> | Debounced<[never]>, hold: (flush: () => unknown) => () => void): () => void {
  const release = hold(() => d.flush());
  return () => d.whenIdle(() => void release());
}

const isThenable = (v: unknown): v is PromiseLike<unknown> =>
  v !== null && (typeof v === 'object' || typeof v === 'function') && typeof (v as { then?: unknown }).then === 'function';

export function debounce<A extends unknown[]>(fn: (...args: A) => unknown, delay: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest: A | null = null;
  // Calls that answered a promise not yet settled: a flush (the window closing) waits for them too.
  const running = new Set<Promise<unknown>>();
  const idle: (() => void)[] = [];
  const settleIdle = () => {
    if (latest === null && running.size === 0) for (const cb of idle.splice(0)) cb();
  };
  const track = (result: unknown) => {
    if (!isThenable(result)) return;
    const p = Promise.resolve(result);
    running.add(p);
    const done = () => {
      running.delete(p);
      settleIdle();
    };
    p.then(done, done);
  };
  const run = (): unknown => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const args = latest;
    latest = null;
    if (!args) return running.size > 0 ? Promise.all([...running]) : undefined;
    const result = fn(...args);
    track(result);
    settleIdle();
    return result;
  };
  const debounced = ((...args: A) => {
    latest = args;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      const result = run();
      if (isThenable(result)) result.then(undefined, (e: unknown) => console.error('[notes] saving failed:', e instanceof Error ? e.message : e));
    }, delay);
  }) as Debounced<A>;
  debounced.flush = run;
  debounced.pending = () => latest !== null;
  debounced.whenIdle = (cb) => {
    idle.push(cb);
    settleIdle();
  };
  return debounced;
}
