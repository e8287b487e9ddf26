/**
 * Rich text of editable fields, notes and imports: the cleaner every stored
 * or imported HTML passes before it is shown, and its plain-text form for
 * search, prompts and exports.
 */
import createDOMPurify, { type Config, type DOMPurify, type WindowLike } from 'dompurify';

const SANITIZE_CONFIG: Config = {
  USE_PROFILES: { html: true },
  ADD_ATTR: ['target'],
  FORBID_TAGS: ['style', 'form', 'input', 'textarea', 'select', 'button'],
};

let purifier: DOMPurify | null = null;
let purifierWindow: unknown = null;

// Made on first use, for the window of that moment: DOMPurify bound to no
// document hands its input back unchanged, which must never reach the page.
function currentPurifier(): DOMPurify {
  const win = (globalThis as { window?: unknown }).window;
  if (!purifier || purifierWindow !== win) {
    purifier = win ? createDOMPurify(win as WindowLike) : null;
    purifierWindow = win;
  }
  if (!purifier?.isSupported) throw new Error('Rich text cannot be cleaned here: the page has no HTML document.');
  return purifier;
}

/** The HTML with scripts, handlers, style sheets and form controls removed; "" for an empty input. */
export function sanitizeHtml(html: string | null | undefined): string {
  if (!html) return '';
  return currentPurifier().sanitize(html, SANITIZE_CONFIG);
}

// Ends of blocks that read as lines in plain text.
const LINE_BREAKS = /<br\s*\/?>|<\/(?:p|div|li|h[1-6])>/gi;
const TAG = /<[^>]*>/g;

// "&amp;" comes last: decoding it first would turn an escaped "&amp;lt;" into "<".
const ENTITIES: [RegExp, string][] = [
  [/&nbsp;/g, ' '],
  [/&lt;/g, '<'],
  [/&gt;/g, '>'],
  [/&quot;/g, '"'],
  [/&#39;/g, "'"],
  [/&amp;/g, '&'],
];

/**
 * Plain text of an editor's HTML: block ends become line breaks, other tags
 * go, the common entities are decoded (any other stays as written) and at
 * most one blank line is kept between lines.
 */
export function htmlToPlainText(html: string | null | undefined): string {
  if (!html) return '';
  let text = html.replace(LINE_BREAKS, '\n').replace(TAG, '');
  for (const [entity, char] of ENTITIES) text = text.replace(entity, char);
  return text.replace(/\n{3,}/g, '\n\n').trim();
}
