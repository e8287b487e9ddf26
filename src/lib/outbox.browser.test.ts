// Browser mode (no desktop shell): no queue, one direct push per change.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createOutbox } from './outbox';
import type { OutboxPayload } from './push';

afterEach(() => vi.restoreAllMocks());

describe('outbox outside the desktop shell', () => {
  it('dispatches once directly, ignores a failure and retries nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const calls: OutboxPayload[] = [];
    const outbox = createOutbox({
      dispatchers: {
        'procedures:push': async (p) => {
          calls.push(p);
          throw new Error('offline');
        },
      },
      getSessionAccount: async () => 'me',
      networkEvents: null,
    });
    await outbox.enqueue('procedures', 'push', { userId: 'me', row: { id: 'p1' } });
    await outbox.enqueue('nothing', 'push', { userId: 'me' });
    await outbox.runOutboxTick();
    await outbox.forceRetryNow();
    expect(calls).toEqual([{ userId: 'me', row: { id: 'p1' } }]);
    expect(await outbox.getPendingCount()).toBe(0);
    expect(console.warn).toHaveBeenCalledWith('[DovelOutbox]', 'direct push of procedures:push failed:', 'offline');
  });

  it('writeAndQueue writes first, then pushes each change; a throwing write pushes nothing', async () => {
    const order: string[] = [];
    const outbox = createOutbox({
      dispatchers: { 'procedures:push': async (p) => void order.push(`push ${String((p.row as { id: string }).id)}`) },
      getSessionAccount: async () => 'me',
      networkEvents: null,
    });
    const change = (id: string) => ({ entity: 'procedures', op: 'push', payload: { userId: 'me', row: { id } }, delayMs: 5_000 });
    const result = await outbox.writeAndQueue(async () => {
      order.push('write');
      return 'p1';
    }, (id) => [change(id)]);
    expect(result).toBe('p1');
    await expect(
      outbox.writeAndQueue(async () => {
        throw new Error('refused');
      }, [change('p2')]),
    ).rejects.toThrow('refused');
    expect(order).toEqual(['write', 'push p1']);
    await outbox.makeDueNow();
  });
});
