// Flattening a layer onto its picture as a PNG of the picture's natural size.
//
// The picture is drawn from its bytes (a blob or data URL), never from a
// cross-origin address: a signed cloud URL would taint the canvas and the
// encoding would fail once the upload has removed the local copy.
//
// In the desktop shell the canvas's pixels go to the native PNG encoder:
// WebKit's own takes a third of a second on a 3,000 x 2,000 canvas, and
// more than twice that the first time in a session. The canvas is drawn in
// memory (willReadFrequently): reading an accelerated one back costs more
// than drawing, above all the first time.
import type { MediaItem } from '../../../db';
import { hasNativeBridge, invoke } from '../../../platform/bridge';
import type { PlanningObject } from '../objects/types';
import { planningLayerSvg } from './layerSvg';

export const IMAGE_NOT_READY = 'image not ready';
const ENCODING_FAILED = 'toBlob failed';

/** Loads a picture; with `decoded`, also decodes it off the page's thread, so drawing it does not decode it then. */
function loadImage(url: string, decoded = false): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      if (!decoded || typeof img.decode !== 'function') return resolve(img);
      // A picture the engine cannot decode ahead is decoded when drawn, as before.
      img.decode().then(
        () => resolve(img),
        () => resolve(img),
      );
    };
    img.onerror = () => reject(new Error(IMAGE_NOT_READY));
    img.src = url;
  });
}

/** A URL of the picture's bytes that a canvas may read: an object URL made here is released with `release`. */
export interface PictureBytesUrl {
  url: string;
  release(): void;
}

export interface PictureBytesSources {
  /** The stored object's bytes, fetched as the cloud client reaches storage. */
  downloadStored(storagePath: string): Promise<Blob>;
}

const keep = (url: string): PictureBytesUrl => ({ url, release: () => {} });

function owned(blob: Blob): PictureBytesUrl {
  const url = URL.createObjectURL(blob);
  return { url, release: () => URL.revokeObjectURL(url) };
}

export async function pictureBytesUrl(
  shownUrl: string | null,
  item: Pick<MediaItem, 'storage_path'>,
  sources: PictureBytesSources,
): Promise<PictureBytesUrl> {
  if (!shownUrl) throw new Error(IMAGE_NOT_READY);
  if (/^(blob:|data:)/i.test(shownUrl)) return keep(shownUrl);
  if (item.storage_path) return owned(await sources.downloadStored(item.storage_path));
  // A web address of the row itself (a browser's own file URL): read it as bytes when the page may.
  try {
    const res = await fetch(shownUrl);
    if (res.ok) return owned(await res.blob());
  } catch {
    // fall through to the address itself
  }
  return keep(shownUrl);
}

/** The picture with the layer's drawings over it, encoded as PNG. */
export async function flattenPlanningLayer(
  pictureUrl: string,
  objects: readonly PlanningObject[],
  w: number,
  h: number,
): Promise<Blob> {
  // The picture loads and decodes while the layer is written out.
  const loadingPicture = loadImage(pictureUrl, true);
  const svg = planningLayerSvg([...objects], w, h);
  const layerUrl = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  const [picture, layer] = await Promise.all([loadingPicture, loadImage(layerUrl)]);
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error(ENCODING_FAILED);
  ctx.drawImage(picture, 0, 0, w, h);
  ctx.drawImage(layer, 0, 0, w, h);
  return hasNativeBridge() ? encodeNatively(ctx, w, h) : encodeInPage(canvas);
}

async function encodeNatively(ctx: CanvasRenderingContext2D, w: number, h: number): Promise<Blob> {
  const pixels = ctx.getImageData(0, 0, w, h);
  try {
    const png = await invoke('plugin:image|encode_png', { data: pixels.data, width: w, height: h });
    return new Blob([png], { type: 'image/png' });
  } catch (e) {
    console.warn('[planning] the PNG encoder failed:', e instanceof Error ? e.message : e);
    throw new Error(ENCODING_FAILED, { cause: e });
  }
}

async function encodeInPage(canvas: HTMLCanvasElement): Promise<Blob> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error(ENCODING_FAILED);
  return blob;
}
