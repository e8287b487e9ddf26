/**
 * word-extractor reads with Node's Buffer, which a web view lacks: the
 * `buffer` package's implementation is installed as the global once, unless
 * the page (or Node, in tests) already has one.
 */
let installing: Promise<void> | null = null;

export function ensureBufferGlobal(): Promise<void> {
  if ((globalThis as { Buffer?: unknown }).Buffer) return Promise.resolve();
  installing ??= import('buffer').then(({ Buffer }) => {
    const g = globalThis as { Buffer?: unknown };
    g.Buffer ??= Buffer;
  });
  return installing;
}
