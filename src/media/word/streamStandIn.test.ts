// The bundle's stand-in for Node's readable stream, read the way
// word-extractor reads a part of a .doc: sectors pushed one at a time after a
// promise, collected from "data" until "end"; a failed read ends on "error".
import { describe, expect, it } from 'vitest';
import { Readable } from './streamStandIn';

class Sectors extends Readable {
  private next = 0;
  constructor(private readonly parts: string[], private readonly failAt = -1) {
    super();
  }
  _read() {
    if (this.next >= this.parts.length) return this.push(null);
    const i = this.next++;
    return Promise.resolve().then(() => {
      if (i === this.failAt) throw new Error('sector unreadable');
      this.push(this.parts[i]);
    });
  }
}

const collect = (stream: Readable) =>
  new Promise<string>((resolve, reject) => {
    const chunks: string[] = [];
    stream.on('data', (c) => chunks.push(c as string));
    stream.on('error', reject);
    stream.on('end', () => resolve(chunks.join('|')));
  });

describe('the stream stand-in', () => {
  it.each([
    [['a', 'b', 'c'], 'a|b|c'],
    [[], ''],
  ])('reads %o in order to the end', async (parts, joined) => {
    await expect(collect(new Sectors(parts))).resolves.toBe(joined);
  });

  it('ends on the error of a failed read', async () => {
    await expect(collect(new Sectors(['a', 'b'], 1))).rejects.toThrow('sector unreadable');
  });
});
