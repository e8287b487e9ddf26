import type { CSSProperties } from 'react';

export interface ScalpelIconProps {
  size?: number;
  className?: string;
  style?: CSSProperties;
}

/** The line icon of procedures, in the current text colour. */
export function ScalpelIcon({ size = 16, className, style }: ScalpelIconProps) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      className={className}
      style={style}
    >
      <path d="M21 3 12.5 11.5" />
      <path d="M17.5 4 20 6.5" />
      <path d="M12.5 11.5 4.7 19.3a2 2 0 0 0 0 2.8l0 0a2 2 0 0 0 2.8 0L15 14.3z" fill="currentColor" stroke="none" />
      <path d="M12.5 11.5 15 14.3" />
    </svg>
  );
}
