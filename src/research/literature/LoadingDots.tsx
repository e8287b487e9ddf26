/** Three bouncing dots and what is being waited for. */
export function LoadingDots({ label }: { label: string }) {
  return (
    <div className="lit-loading" role="status">
      <span className="lit-dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
      <span className="lit-loading-label">{label}</span>
    </div>
  );
}
