/** The body text of a legacy .doc, through word-extractor's reader of in-memory files. */
import { ensureBufferGlobal } from './bufferGlobal';

export async function extractLegacyDocText(bytes: Uint8Array): Promise<string> {
  await ensureBufferGlobal();
  const [{ default: Extractor }, { default: Reader }] = await Promise.all([
    import('word-extractor/lib/word-ole-extractor.js'),
    import('word-extractor/lib/buffer-reader.js'),
  ]);
  const B = (globalThis as unknown as { Buffer: { from(b: Uint8Array): unknown } }).Buffer;
  const doc = await new Extractor().extract(new Reader(B.from(bytes)));
  return doc.getBody();
}
