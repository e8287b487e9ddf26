/** The text of an uploaded report: a plain-text file as UTF-8, a Word file through mammoth's raw-text reading. */
import { loadMammoth } from '../../media/word/convert';

interface RawTextReader {
  extractRawText(input: { arrayBuffer: ArrayBuffer; buffer: ArrayBuffer }): Promise<{ value: string }>;
}

export async function readFileAsText(file: Blob): Promise<string> {
  return new TextDecoder('utf-8').decode(await file.arrayBuffer());
}

export async function extractDocxText(file: Blob): Promise<string> {
  const mammoth = (await loadMammoth()) as unknown as RawTextReader;
  const bytes = await file.arrayBuffer();
  // mammoth's page build reads `arrayBuffer`, its Node build `buffer` (tests); both take the bytes as they are.
  const { value } = await mammoth.extractRawText({ arrayBuffer: bytes, buffer: bytes });
  return value;
}

export const isWordFileName = (name: string): boolean => /\.docx?$/i.test(name);
export const isPdfFileName = (name: string): boolean => /\.pdf$/i.test(name);
