/** The shell's outline while start-up or a scope switch loads: a sidebar-coloured strip and shimmering cards. */
export function LoadingSkeleton() {
  return (
    <div className="loading-skeleton" aria-busy="true" aria-label="Loading">
      <div className="skeleton-shimmer skeleton-bar" />
      {[0, 1, 2, 3].map((i) => (
        <div key={i} className="card skeleton-card">
          <div className="skeleton-shimmer skeleton-title" />
          <div className="skeleton-shimmer skeleton-line" />
          <div className="skeleton-shimmer skeleton-line short" />
          <div className="skeleton-shimmer skeleton-block" />
        </div>
      ))}
    </div>
  );
}

/** What the shell shows while loading: the sidebar-coloured strip and the skeleton in the main pane. */
export function LoadingPane() {
  return (
    <>
      <div className="sidebar-strip" aria-hidden="true" />
      <div className="main-pane">
        <div className="content-pane">
          <LoadingSkeleton />
        </div>
      </div>
    </>
  );
}

export function LoadingShell() {
  return (
    <div className="app-shell">
      <LoadingPane />
    </div>
  );
}
