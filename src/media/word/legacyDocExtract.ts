/**
 * The body text of a legacy .doc, through word-extractor's reader of
 * in-memory files. Its sector-chain walk stops only on a sector that points
 * at itself, so a chain that loops through two or more sectors grows its list
 * until memory runs out (which, in a worker, takes the page's process with
 * it). The walk is replaced by one that refuses a sector it has seen; the
 * worker's time limit stays as the backstop for any other endless file.
 */
import { ensureBufferGlobal } from './bufferGlobal';

export const LEGACY_DOC_DAMAGED = 'This .doc file is damaged: its sector chain loops.';

interface SectorTable {
  _table: number[];
  getSecIdChain(start: number): number[];
}

let guarded = false;

function guardSectorWalk(AllocationTable: { prototype: SectorTable }): void {
  if (guarded) return;
  guarded = true;
  AllocationTable.prototype.getSecIdChain = function getSecIdChain(this: SectorTable, start: number): number[] {
    const chain: number[] = [];
    const seen = new Set<number>();
    // Ids at or below -1 end a chain (free, end of chain, table sectors), as does a sector past the table.
    for (let id: number | undefined = start; id !== undefined && id > -1; ) {
      if (seen.has(id)) throw new Error(LEGACY_DOC_DAMAGED);
      seen.add(id);
      chain.push(id);
      const next: number | undefined = this._table[id];
      // A sector pointing at itself has always ended its chain quietly.
      id = next === id ? undefined : next;
    }
    return chain;
  };
}

export async function extractLegacyDocText(bytes: Uint8Array): Promise<string> {
  await ensureBufferGlobal();
  const [{ default: Extractor }, { default: Reader }, { default: AllocationTable }] = await Promise.all([
    import('word-extractor/lib/word-ole-extractor.js'),
    import('word-extractor/lib/buffer-reader.js'),
    import('word-extractor/lib/ole-allocation-table.js'),
  ]);
  guardSectorWalk(AllocationTable);
  const B = (globalThis as unknown as { Buffer: { from(b: Uint8Array): unknown } }).Buffer;
  const doc = await new Extractor().extract(new Reader(B.from(bytes)));
  return doc.getBody();
}
