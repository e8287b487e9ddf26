/** A function that runs `fn` with its latest arguments once `delay` ms pass without a further call. */
export interface Debounced<A extends unknown[]> {
  (...args: A): void;
  /** Runs a waiting call now (nothing when none waits); answers what it answered. */
  flush(): unknown;
  /** True while a call waits. */
  pending(): boolean;
  /** Runs `cb` now when no call waits, else once the waiting call has run. */
  whenIdle(cb: () => void): void;
}

/**
 * Lets the store's flush of pending edits run the debounced call, for as long
 * as the owner lives or, after it has gone, until the waiting call has run.
 * Answers the cleanup for the owner's unmount.
 */
export function holdWhilePending(d: Debounced<never[]> | Debounced<[never]>, hold: (flush: () => unknown) => () => void): () => void {
  const release = hold(() => d.flush());
  return () => d.whenIdle(() => void release());
}

export function debounce<A extends unknown[]>(fn: (...args: A) => unknown, delay: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest: A | null = null;
  const run = (): unknown => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const args = latest;
    latest = null;
    const result = args ? fn(...args) : undefined;
    for (const cb of idle.splice(0)) cb();
    return result;
  };
  const idle: (() => void)[] = [];
  const debounced = ((...args: A) => {
    latest = args;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => void run(), delay);
  }) as Debounced<A>;
  debounced.flush = run;
  debounced.pending = () => latest !== null;
  debounced.whenIdle = (cb) => {
    if (latest === null) cb();
    else idle.push(cb);
  };
  return debounced;
}
