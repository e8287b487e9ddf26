/** The assistant's mark: a robot head with a smile, in the current text colour. */
export function AssistantIcon({ size = 20 }: { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      style={{ flexShrink: 0 }}
    >
      <path d="M12 3v3" />
      <circle cx="12" cy="2.6" r="0.6" />
      <rect x="4" y="6" width="16" height="13" rx="3.5" />
      <path d="M2 11.5v3M22 11.5v3" />
      <circle cx="9" cy="11" r="1.2" fill="currentColor" stroke="none" />
      <circle cx="15" cy="11" r="1.2" fill="currentColor" stroke="none" />
      <path d="M9 15a4 4 0 0 0 6 0" />
    </svg>
  );
}
