/**
 * The editing helpers of the section editor: plain-text insertion, the tab
 * spans of pasted office text, and the font-size rewrite. The browser's
 * rich-text commands can only size text in the seven legacy steps of
 * `<font size>`; a size is applied as step 4 and then rewritten into a span
 * with the real CSS size, so the stored HTML holds no `<font>` of that kind.
 */

export const FONT_SIZES = ['12px', '13px', '14px', '16px', '18px', '20px'] as const;
export const FONT_COLORS: readonly { label: string; value: string }[] = [
  { label: 'Black', value: '#0f172a' },
  { label: 'Red', value: '#dc2626' },
  { label: 'Blue', value: '#1d4ed8' },
  { label: 'Green', value: '#15803d' },
  { label: 'Gray', value: '#64748b' },
];
export const HIGHLIGHT_COLOR = '#fef08a';

/** Runs a browser editing command; false where the command is missing or refused. */
export function execute(command: string, value?: string): boolean {
  try {
    return typeof document.execCommand === 'function' && document.execCommand(command, false, value);
  } catch {
    return false;
  }
}

/** Inserts text at the caret (replacing the selection) inside `area`, as typed text. */
export function insertPlainText(area: HTMLElement, text: string): void {
  if (execute('insertText', text)) return;
  // Where the command is missing, the same by hand.
  const sel = window.getSelection();
  let range = sel && sel.rangeCount > 0 ? sel.getRangeAt(0) : null;
  if (!range || !area.contains(range.commonAncestorContainer)) {
    range = document.createRange();
    range.selectNodeContents(area);
    range.collapse(false);
  }
  range.deleteContents();
  const node = document.createTextNode(text);
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  sel?.removeAllRanges();
  sel?.addRange(range);
}

/** Replaces every span that stands for a tab (its whole text one tab, or the "Apple-tab-span" class) by a tab character. */
export function replaceTabSpans(root: HTMLElement): void {
  for (const span of [...root.querySelectorAll('span')]) {
    if (span.textContent === '\t' || span.classList.contains('Apple-tab-span')) span.replaceWith(document.createTextNode('\t'));
  }
}

/** Runs one of the browser's rich-text commands on the current selection. */
export function runFormatCommand(command: 'bold' | 'italic' | 'underline' | 'hiliteColor' | 'foreColor', value?: string): void {
  execute(command, value);
}

/** Sizes the selection: step 4 of the legacy command, rewritten into spans with the CSS size. */
export function applyFontSize(area: HTMLElement, size: string): void {
  execute('fontSize', '4');
  for (const font of [...area.querySelectorAll('font[size="4"]')]) {
    const span = document.createElement('span');
    span.style.fontSize = size;
    const color = font.getAttribute('color');
    if (color) span.style.color = color;
    const face = font.getAttribute('face');
    if (face) span.style.fontFamily = face;
    const style = font.getAttribute('style');
    if (style) span.style.cssText = `${style};${span.style.cssText}`;
    while (font.firstChild) span.appendChild(font.firstChild);
    font.replaceWith(span);
  }
}
