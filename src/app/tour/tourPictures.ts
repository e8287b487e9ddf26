/**
 * The tour's screenshots, embedded with the web files under hashed names
 * ("/assets/<base name>-<hash>.png"). They are drawn by scripts/tour-pictures.mjs.
 */
const pictures = import.meta.glob<string>('./pictures/*.png', { eager: true, query: '?url', import: 'default' });

const byName = new Map(Object.entries(pictures).map(([path, url]) => [path.replace(/^.*\/([^/]+)\.png$/, '$1'), url]));

/** The URL of the screenshot with this base name ("16-procedure-open"); empty when there is none. */
export function howToScreenshot(name: string): string {
  return byName.get(name) ?? '';
}

export const embeddedPictureNames = (): string[] => [...byName.keys()];
