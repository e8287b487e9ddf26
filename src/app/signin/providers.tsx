/** The external sign-in providers offered under the sign-in form. */
import type { ComponentType } from 'react';

export interface OAuthProvider {
  id: string;
  label: string;
  enabled: boolean;
  hidden: boolean;
  icon: ComponentType<{ size?: number }>;
}

/** A four-colour "G" ring of our own drawing. */
export function GoogleMark({ size = 18 }: { size?: number }) {
  const arc = { fill: 'none', strokeWidth: 4.2 } as const;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      {/* r = 8.4 around (12, 12); each arc a quarter-ish of the ring */}
      <path d="M18.3 6.6 A8.4 8.4 0 0 0 4.6 8.1" stroke="#EA4335" {...arc} />
      <path d="M4.6 8.1 A8.4 8.4 0 0 0 4.6 15.9" stroke="#FBBC05" {...arc} />
      <path d="M4.6 15.9 A8.4 8.4 0 0 0 18.6 17.3" stroke="#34A853" {...arc} />
      <path d="M18.6 17.3 A8.4 8.4 0 0 0 20.4 12" stroke="#4285F4" {...arc} />
      <path d="M12.2 12 H20.4" stroke="#4285F4" {...arc} />
    </svg>
  );
}

export const OAUTH_PROVIDERS: readonly OAuthProvider[] = [
  { id: 'google', label: 'Google', enabled: true, hidden: false, icon: GoogleMark },
];
