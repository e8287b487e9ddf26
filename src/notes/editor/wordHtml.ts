/** Word-processor HTML from the clipboard, turned into plain editor HTML. */
const WORD_HTML = /mso-|MsoList|urn:schemas-microsoft|WordDocument/i;
const NUMBERED = /list-style-type\s*:\s*(decimal|lower-alpha|upper-roman)/i;
const STRIPPED_ATTRIBUTES = ['class', 'style', 'lang', 'xml:lang', 'v:shapes'];
const IMAGE_ATTRIBUTES = new Set(['src', 'alt', 'width', 'height']);

export function isWordHtml(html: string): boolean {
  return WORD_HTML.test(html);
}

function isListParagraph(el: Element): boolean {
  return el.tagName === 'P' && ((el.getAttribute('class') ?? '').includes('MsoList') || (el.getAttribute('style') ?? '').includes('mso-list'));
}

function groupLists(doc: Document): void {
  let open: HTMLElement | null = null;
  let previousWasList = false;
  for (const el of [...doc.body.children]) {
    if (!isListParagraph(el)) {
      open = null;
      previousWasList = false;
      continue;
    }
    const tag = NUMBERED.test(el.getAttribute('style') ?? '') ? 'OL' : 'UL';
    if (!previousWasList || !open || open.tagName !== tag) {
      open = doc.createElement(tag);
      el.before(open);
    }
    const item = doc.createElement('li');
    item.innerHTML = el.innerHTML;
    open.appendChild(item);
    el.remove();
    previousWasList = true;
  }
}

function replaceSpans(doc: Document): void {
  for (const span of [...doc.body.querySelectorAll<HTMLElement>('span')]) {
    const style = span.style;
    const decoration = `${style.textDecoration} ${style.textDecorationLine}`;
    const tag =
      style.fontWeight === 'bold' || style.fontWeight === '700'
        ? 'strong'
        : style.fontStyle === 'italic'
          ? 'em'
          : decoration.includes('underline')
            ? 'u'
            : null;
    if (!tag) continue;
    const replacement = doc.createElement(tag);
    replacement.innerHTML = span.innerHTML;
    span.replaceWith(replacement);
  }
}

function cleanAttributes(doc: Document): void {
  for (const el of [...doc.body.querySelectorAll('*')]) {
    if (el.tagName === 'IMG') {
      const src = el.getAttribute('src') ?? '';
      if (!src || src.startsWith('file://') || /^[A-Z]:\\/i.test(src)) {
        el.remove();
        continue;
      }
      for (const attr of [...el.attributes]) if (!IMAGE_ATTRIBUTES.has(attr.name)) el.removeAttribute(attr.name);
    } else {
      for (const name of STRIPPED_ATTRIBUTES) el.removeAttribute(name);
    }
  }
}

function dropEmptyInline(doc: Document): void {
  for (const el of [...doc.body.querySelectorAll('span, b, i, u, strong, em')].reverse()) {
    if ((el.textContent ?? '').trim() === '' && !el.querySelector('img')) el.remove();
  }
}

/** Editor-ready HTML of a word processor's clipboard HTML; the input itself when the clean-up fails. */
export function cleanWordHtml(html: string): string {
  try {
    const stripped = html
      .replace(/<!--\[if[\s\S]*?\[endif\]-->/gi, '')
      .replace(/<xml[\s\S]*?<\/xml>/gi, '')
      .replace(/<style[\s\S]*?<\/style>/gi, '');
    const doc = new DOMParser().parseFromString(stripped, 'text/html');
    groupLists(doc);
    replaceSpans(doc);
    cleanAttributes(doc);
    dropEmptyInline(doc);
    return doc.body.innerHTML;
  } catch {
    return html;
  }
}
