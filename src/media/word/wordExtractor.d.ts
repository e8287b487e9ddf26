// The two internal modules of word-extractor the viewer loads (it ships no types).
declare module 'word-extractor/lib/word-ole-extractor.js' {
  const Extractor: new () => { extract(reader: unknown): Promise<{ getBody(): string }> };
  export default Extractor;
}
declare module 'word-extractor/lib/buffer-reader.js' {
  const BufferReader: new (buffer: unknown) => unknown;
  export default BufferReader;
}
declare module 'word-extractor/lib/ole-allocation-table.js' {
  const AllocationTable: { prototype: { _table: number[]; getSecIdChain(start: number): number[] } };
  export default AllocationTable;
}
