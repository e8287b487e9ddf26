/**
 * The loupe of the magnifier tool: a round 180 px view 20 px right of and
 * below the pointer, showing the 60 × 60 px square of the page picture under
 * it at three times its size, kept inside the picture.
 */
import type { CSSProperties } from 'react';

export const MAGNIFIER_SIZE = 180;
const SOURCE = 60;
const ZOOM = MAGNIFIER_SIZE / SOURCE;
const OFFSET = 20;

export interface PdfMagnifierProps {
  /** The page picture as shown: its URL and displayed size. */
  img: { url: string; width: number; height: number };
  /** The pointer over the picture, in displayed pixels from its top-left corner. */
  pos: { x: number; y: number };
}

export function PdfMagnifier({ img, pos }: PdfMagnifierProps) {
  const sx = Math.min(Math.max(0, pos.x - SOURCE / 2), Math.max(0, img.width - SOURCE));
  const sy = Math.min(Math.max(0, pos.y - SOURCE / 2), Math.max(0, img.height - SOURCE));
  const style: CSSProperties = {
    position: 'absolute',
    left: pos.x + OFFSET,
    top: pos.y + OFFSET,
    width: MAGNIFIER_SIZE,
    height: MAGNIFIER_SIZE,
    zIndex: 40,
    pointerEvents: 'none',
    backgroundColor: '#fff',
    backgroundImage: `url("${img.url}")`,
    backgroundRepeat: 'no-repeat',
    backgroundSize: `${img.width * ZOOM}px ${img.height * ZOOM}px`,
    backgroundPosition: `${-sx * ZOOM}px ${-sy * ZOOM}px`,
    clipPath: 'circle(88px at 50% 50%)',
  };
  const ring: CSSProperties = {
    position: 'absolute',
    left: MAGNIFIER_SIZE / 2 - 88,
    top: MAGNIFIER_SIZE / 2 - 88,
    width: 176,
    height: 176,
    boxSizing: 'border-box',
    borderRadius: '50%',
    border: '3px solid #fff',
    boxShadow: 'inset 0 0 6px rgba(15,23,42,0.35)',
  };
  return (
    <div aria-hidden="true" data-magnifier="" style={style}>
      <div style={ring} />
    </div>
  );
}

export default PdfMagnifier;
