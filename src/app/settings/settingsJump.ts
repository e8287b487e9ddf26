/** A section of the settings page asked for before the page is shown (F1 asks for Help). */
let requested: string | null = null;

/** Scrolls to the section when the page shows it already; otherwise the page does when it opens. */
export function showSettingsSection(anchor: string, doc: Document = document): void {
  const section = doc.getElementById(anchor);
  if (section) {
    requested = null;
    section.scrollIntoView({ block: 'start' });
  } else {
    requested = anchor;
  }
}

/** The section asked for, once. */
export function takeRequestedSection(): string | null {
  const anchor = requested;
  requested = null;
  return anchor;
}
