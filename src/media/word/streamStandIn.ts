/**
 * What the bundle gives word-extractor for Node's `stream`. The extractor
 * reads each part of a .doc through a readable stream whose `_read` pushes
 * one sector at a time (often after a promise) and collects the parts from
 * its "data", "error" and "end" events; this class does just that much:
 * once a "data" listener is added it calls `_read` again after every push
 * until `push(null)` ends it.
 */
type Listener = (...args: unknown[]) => void;

export class Readable {
  private readonly listeners = new Map<string, Listener[]>();
  private flowing = false;
  private ended = false;
  private reading = false;

  on(event: string, listener: Listener): this {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
    if (event === 'data' && !this.flowing) {
      this.flowing = true;
      queueMicrotask(() => this.pump());
    }
    return this;
  }

  once(event: string, listener: Listener): this {
    const wrapped: Listener = (...args) => {
      this.off(event, wrapped);
      listener(...args);
    };
    return this.on(event, wrapped);
  }

  off(event: string, listener: Listener): this {
    this.listeners.set(event, (this.listeners.get(event) ?? []).filter((l) => l !== listener));
    return this;
  }

  removeListener(event: string, listener: Listener): this {
    return this.off(event, listener);
  }

  emit(event: string, ...args: unknown[]): boolean {
    const list = this.listeners.get(event) ?? [];
    for (const l of list) l(...args);
    return list.length > 0;
  }

  push(chunk: unknown): boolean {
    if (this.ended) return false;
    if (chunk === null) {
      this.ended = true;
      this.emit('end');
      return false;
    }
    this.emit('data', chunk);
    this.reading = false;
    queueMicrotask(() => this.pump());
    return true;
  }

  /** Overridden by the stream: pushes the next chunk, or null at the end. */
  _read(): unknown {
    return this.push(null);
  }

  private pump(): void {
    if (this.ended || this.reading) return;
    this.reading = true;
    try {
      const pending = this._read() as { then?: unknown } | undefined;
      if (pending && typeof pending.then === 'function') {
        (pending as Promise<unknown>).then(undefined, (e: unknown) => this.fail(e));
      }
    } catch (e) {
      this.fail(e);
    }
  }

  private fail(e: unknown): void {
    this.ended = true;
    this.emit('error', e);
  }
}

export default { Readable };
