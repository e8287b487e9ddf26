export interface AvatarPlaceholderProps {
  size?: number;
}

// Drawn on a 32-unit grid and scaled to the size: the head at half the width
// and 0.375 of the height with a radius of 0.172 of the size; the shoulders a
// half ellipse closed by the lower edge of the circle.
const SHOULDERS = 'M4.38 27A11.62 8 0 0 1 27.62 27A16 16 0 0 1 4.38 27Z';

/** A round person glyph for someone without a picture. */
export function AvatarPlaceholder({ size = 32 }: AvatarPlaceholderProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" className="avatar-placeholder" style={{ flexShrink: 0 }}>
      <circle cx="16" cy="16" r="16" fill="var(--accent-light, #dbeafe)" />
      <circle cx="16" cy="12" r="5.504" fill="var(--accent, #2563eb)" />
      <path d={SHOULDERS} fill="var(--accent, #2563eb)" />
    </svg>
  );
}
