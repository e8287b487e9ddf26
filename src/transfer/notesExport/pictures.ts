/**
 * The pictures of exported notes. A note keeps a picture as a `localImage`
 * node naming its local copy (`src`) and its media row (`mediaId`); an export
 * reads each picture's bytes once, before the document is built, and names
 * every picture it could not take along.
 */
import { getMediaById } from '../../db';
import { base64ToBytes, readLocalBytes } from '../../lib/fileTransfer';
import { getSignedUrl } from '../../lib/storage';
import { ownLocalFile } from '../../lib/localFiles';
import { children, type NoteNode } from './content';

export type PictureType = 'png' | 'jpeg' | 'gif';

export interface NotePicture {
  type: PictureType;
  bytes: Uint8Array;
  /** Pixels, from the file's own header. */
  width: number;
  height: number;
}

/** A picture's bytes, or null when there is no copy to read. */
export type ReadPicture = (src: string | null, mediaId: number | null) => Promise<Uint8Array | null>;

/** The pictures found, by node, and the names of those left out. */
export interface NotePictures {
  get(node: NoteNode): NotePicture | undefined;
  leftOut: string[];
}

export const isPicture = (node: NoteNode) => node.type === 'localImage';
// A picture is found again by what it names: the document may be parsed anew between reading and writing.
const pictureKey = (node: NoteNode) => JSON.stringify([node.attrs?.src ?? null, node.attrs?.mediaId ?? null]);
const attrText = (node: NoteNode, key: string) => (typeof node.attrs?.[key] === 'string' ? (node.attrs[key] as string) : null);
const attrNumber = (node: NoteNode, key: string) => (typeof node.attrs?.[key] === 'number' ? (node.attrs[key] as number) : null);
export const pictureName = (node: NoteNode) => attrText(node, 'alt')?.trim() || attrText(node, 'src')?.split(/[/\\]/).pop() || 'a picture';

function pictureNodes(node: NoteNode, out: NoteNode[] = []): NoteNode[] {
  if (isPicture(node)) out.push(node);
  for (const child of children(node)) pictureNodes(child, out);
  return out;
}

const be16 = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];
const be32 = (b: Uint8Array, at: number) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

/** The kind and size of a PNG, JPEG or GIF file from its header; null for anything else. */
export function pictureInfo(b: Uint8Array): Omit<NotePicture, 'bytes'> | null {
  if (b.length >= 24 && be32(b, 0) === 0x89504e47 && be32(b, 12) === 0x49484452) return { type: 'png', width: be32(b, 16), height: be32(b, 20) };
  if (b.length >= 10 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return { type: 'gif', width: b[6] | (b[7] << 8), height: b[8] | (b[9] << 8) };
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    // The first start-of-frame marker holds the size.
    for (let at = 2; at + 9 < b.length; ) {
      if (b[at] !== 0xff) return null;
      const marker = b[at + 1];
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
        return { type: 'jpeg', width: be16(b, at + 7), height: be16(b, at + 5) };
      at += 2 + be16(b, at + 2);
    }
  }
  return null;
}

async function fetchStored(storagePath: string): Promise<Uint8Array | null> {
  const url = await getSignedUrl(storagePath);
  if (!url) return null;
  const res = await fetch(url);
  return res.ok ? new Uint8Array(await res.arrayBuffer()) : null;
}

/**
 * Where a note picture is read from, in order: an inline data: address, the
 * own local copy (only inside this device's media folders), the media row's
 * stored object.
 */
export const readNotePicture: ReadPicture = async (src, mediaId) => {
  const inline = src ? /^data:image\/[a-z+.-]+;base64,(.*)$/i.exec(src) : null;
  if (inline) return base64ToBytes(inline[1]);
  try {
    const local = await ownLocalFile(src);
    const bytes = local ? await readLocalBytes(local) : null;
    if (bytes && bytes.length > 0) return bytes;
  } catch {
    // the stored object may still have it
  }
  if (!mediaId) return null;
  const row = await getMediaById(mediaId);
  return row?.storage_path ? fetchStored(row.storage_path) : null;
};

/** Reads every picture of the documents once; a picture that cannot be read, or is no PNG, JPEG or GIF, is left out by name. */
export async function loadNotePictures(docs: NoteNode[], read: ReadPicture = readNotePicture): Promise<NotePictures> {
  const found = new Map<string, NotePicture>();
  const leftOut: string[] = [];
  for (const node of docs.flatMap((d) => pictureNodes(d))) {
    if (found.has(pictureKey(node))) continue;
    let bytes: Uint8Array | null = null;
    try {
      bytes = await read(attrText(node, 'src'), attrNumber(node, 'mediaId'));
    } catch (e) {
      console.warn('[notesExport] a picture could not be read:', e instanceof Error ? e.message : String(e));
    }
    const info = bytes ? pictureInfo(bytes) : null;
    if (bytes && info && info.width > 0 && info.height > 0) found.set(pictureKey(node), { ...info, bytes });
    else leftOut.push(pictureName(node));
  }
  return { get: (node) => found.get(pictureKey(node)), leftOut };
}

/** The size a picture is shown at, in pixels: its own width, or the width the note gave it, never wider than the page. */
export function shownSize(node: NoteNode, picture: NotePicture, maxWidth: number): { width: number; height: number } {
  const asked = attrNumber(node, 'width');
  const width = Math.min(asked && asked > 0 ? asked : picture.width, maxWidth);
  return { width, height: Math.max(1, Math.round((picture.height * width) / picture.width)) };
}
