// Without an HTML document DOMPurify would hand its input back unchanged;
// the cleaner must refuse instead.
import { expect, it } from 'vitest';
import { htmlToPlainText, sanitizeHtml } from './html';

it('refuses to clean without a document rather than passing the HTML through', () => {
  expect(() => sanitizeHtml('<img src=x onerror="alert(1)">')).toThrow('Rich text cannot be cleaned here: the page has no HTML document.');
  expect(sanitizeHtml('')).toBe('');
  // The plain-text form needs no document.
  expect(htmlToPlainText('<p>a &amp; b</p>')).toBe('a & b');
});
