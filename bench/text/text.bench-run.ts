// sanitizeHtml and htmlToPlainText on a 100 KB operative note as the editor
// writes it (headings, paragraphs, lists, links, entities, and some pasted
// markup the cleaner removes). Prints figures; asserts only that work happened.
import { expect, it } from 'vitest';
import { htmlToPlainText, sanitizeHtml } from '../../src/lib/html';
import { figure, measure, noteHtml, RUNS } from './input';

it('rich-text helpers on a 100 KB text, in jsdom', () => {
  const html = noteHtml();
  console.log(`[bench] input: ${(html.length / 1024).toFixed(1)} KB of HTML, ${RUNS} runs each`);
  let clean = '';
  let text = '';
  figure('jsdom: sanitizeHtml', measure(() => (clean = sanitizeHtml(html))));
  figure('jsdom: htmlToPlainText', measure(() => (text = htmlToPlainText(html))));
  expect(clean).not.toContain('<script');
  expect(text.length).toBeGreaterThan(0);
});
