/** A main screen that is not part of this build yet: names the view and says so. */
export function ViewPlaceholder({ view, detail }: { view: string; detail?: string }) {
  return (
    <div className="empty-state" data-view={view}>
      <h2>{view}</h2>
      <p>{detail ?? 'This view is not available in this version yet.'}</p>
    </div>
  );
}
