/** A function that runs `fn` with its latest arguments once `delay` ms pass without a further call. */
export interface Debounced<A extends unknown[]> {
  (...args: A): void;
  /** Runs a waiting call now (nothing when none waits). */
  flush(): void;
  /** True while a call waits. */
  pending(): boolean;
}

export function debounce<A extends unknown[]>(fn: (...args: A) => unknown, delay: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest: A | null = null;
  const run = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const args = latest;
    latest = null;
    if (args) void fn(...args);
  };
  const debounced = ((...args: A) => {
    latest = args;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(run, delay);
  }) as Debounced<A>;
  debounced.flush = run;
  debounced.pending = () => latest !== null;
  return debounced;
}
