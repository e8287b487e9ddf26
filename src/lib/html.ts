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

/** The only style properties shared rich text keeps: colours, alignment and emphasis, never placement or size. */
export const ALLOWED_STYLE_PROPERTIES = ['color', 'background-color', 'text-align', 'font-weight', 'font-style', 'text-decoration'] as const;

/** Attributes that make the page fetch an address; remote ones never stay. */
const SOURCE_ATTRIBUTES = ['src', 'srcset', 'poster', 'background', 'lowsrc', 'dynsrc', 'ping', 'longdesc', 'action', 'formaction', 'data', 'codebase', 'cite'];

// eslint-disable-next-line no-control-regex -- the point is to find them
const CONTROL_OR_BLANK = /[\u0000-\u0020\u007f-\u009f]/g;

/**
 * A source that never leaves the machine: a picture inside the text (data:),
 * an object address of the page (blob:), the local-file scheme, or a path on
 * the app's own origin. Anything with another scheme, or starting "//",
 * reaches out.
 */
export function isLocalSource(value: string): boolean {
  const text = value.replace(CONTROL_OR_BLANK, '');
  if (/^(data:image\/|blob:|selvane-file:)/i.test(text)) return true;
  return !/^[a-z][a-z0-9+.-]*:/i.test(text) && !/^[\\/]{2}/.test(text);
}

/** The style text with only the allowed properties, and none whose value fetches anything. */
function keptStyle(style: CSSStyleDeclaration): string {
  const kept: string[] = [];
  for (const property of ALLOWED_STYLE_PROPERTIES) {
    const value = style.getPropertyValue(property).trim();
    if (value && !/url\(|image\(|image-set|\\/i.test(value)) kept.push(`${property}: ${value}`);
  }
  return kept.join('; ');
}

function cleanSources(node: Element): void {
  for (const name of SOURCE_ATTRIBUTES) {
    const value = node.getAttribute(name);
    if (value === null) continue;
    if (name === 'src' && isLocalSource(value)) continue;
    node.removeAttribute(name);
  }
  if (node.hasAttribute('style')) {
    const style = (node as HTMLElement).style;
    const text = style ? keptStyle(style) : '';
    if (text) node.setAttribute('style', text);
    else node.removeAttribute('style');
  }
}

let purifier: DOMPurify | null = null;
let purifierWindow: unknown = null;

// Made on first use, for the window of that moment: DOMPurify bound to no
// document hands its input back unchanged, which must never reach the page.
function currentPurifier(): DOMPurify {
  const win = (globalThis as { window?: unknown }).window;
  if (!purifier || purifierWindow !== win) {
    purifier = win ? createDOMPurify(win as WindowLike) : null;
    purifier?.addHook('afterSanitizeAttributes', cleanSources);
    purifierWindow = win;
  }
  if (!purifier?.isSupported) throw new Error('Rich text cannot be cleaned here: the page has no HTML document.');
  return purifier;
}

/**
 * The HTML with scripts, handlers, style sheets and form controls removed,
 * styles cut to the allowed properties and every remote source dropped (a
 * picture comes from the text itself or the vault's own media); "" for an
 * empty input.
 */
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
