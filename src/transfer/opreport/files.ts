/** The text of an uploaded report: a plain-text file as UTF-8, a Word file through mammoth's raw-text reading. */
import { loadMammoth } from '../../media/word/convert';

interface RawTextReader {
  extractRawText(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
}

export async function readFileAsText(file: Blob): Promise<string> {
  return new TextDecoder('utf-8').decode(await file.arrayBuffer());
}

export async function extractDocxText(file: Blob): Promise<string> {
  const mammoth = (await loadMammoth()) as unknown as RawTextReader;
  const { value } = await mammoth.extractRawText({ arrayBuffer: await file.arrayBuffer() });
  return value;
}

export const isWordFileName = (name: string): boolean => /\.docx?$/i.test(name);
export const isPdfFileName = (name: string): boolean => /\.pdf$/i.test(name);
