// Bundled into a page by the browser benchmark: the helpers as the app ships them.
import { htmlToPlainText, sanitizeHtml } from '../../src/lib/html';
import { measure, noteHtml } from './input';

export function run() {
  const html = noteHtml();
  let clean = '';
  let text = '';
  const sanitize = measure(() => (clean = sanitizeHtml(html)));
  const plain = measure(() => (text = htmlToPlainText(html)));
  return { sanitize, plain, cleanedScript: clean.includes('<script'), textLength: text.length };
}
