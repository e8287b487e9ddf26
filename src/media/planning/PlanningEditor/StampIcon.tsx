import { renderImplantStamp } from '../objects/renderImplantStamp';

/** A stamp button's picture: the stamp itself, drawn small. */
export function StampIcon({ kind, height = 46 }: { kind: string; height?: number }) {
  return (
    <svg viewBox="-30 -46 60 92" height={height} aria-hidden="true">
      {renderImplantStamp(kind, 70, 3.4, '#e2e8f0')}
    </svg>
  );
}
