// @vitest-environment jsdom
// The HTML cleaner with DOMPurify on a real DOM, and the plain-text form of
// editor HTML.
import { describe, expect, it } from 'vitest';
import { htmlToPlainText, sanitizeHtml } from './html';

describe('sanitizeHtml', () => {
  it.each([
    ['a link keeps its target', '<a href="https://example.org" target="_blank">paper</a>', '<a href="https://example.org" target="_blank">paper</a>'],
    ['a style element goes', '<style>body{display:none}</style><p>text</p>', '<p>text</p>'],
    ['a script goes', '<p>a</p><script>alert(1)</script>', '<p>a</p>'],
    ['handlers and javascript links go', '<img src="x.png" onerror="alert(1)"><a href="javascript:alert(1)">x</a>', '<img src="x.png"><a>x</a>'],
    ['svg and math are not kept', '<p>k</p><svg><circle r="1"/></svg><math><mi>x</mi></math>', '<p>k</p>'],
    ['rich formatting stays', '<h2>Steps</h2><ol><li><strong>Incise</strong> <em>skin</em></li></ol><p style="color: red">red</p>', '<h2>Steps</h2><ol><li><strong>Incise</strong> <em>skin</em></li></ol><p style="color: red">red</p>'],
  ])('%s', (_case, html, clean) => {
    expect(sanitizeHtml(html)).toBe(clean);
  });

  it('removes forms and every form control, keeping their text', () => {
    const clean = sanitizeHtml(
      '<form action="https://evil.example/x"><input name="q" value="v"><textarea>notes</textarea><select><option>o</option></select><button>Send</button></form>',
    );
    expect(clean).not.toMatch(/<\/?(form|input|textarea|select|button)\b/i);
    expect(clean).not.toContain('evil.example');
    expect(clean).toContain('notes');
    expect(clean).toContain('Send');
  });

  it.each([null, undefined, ''])('gives "" for %j', (empty) => {
    expect(sanitizeHtml(empty)).toBe('');
  });
});

describe('htmlToPlainText', () => {
  it.each([
    ['paragraphs become lines', '<p>First</p><p>Second</p>', 'First\nSecond'],
    ['line breaks in every spelling', 'a<br>b<BR/>c<br />d', 'a\nb\nc\nd'],
    ['divs, list items and headings end lines', '<h1>Title</h1><h6>Small</h6><div>Body</div><ul><li>one</li><li>two</li></ul>', 'Title\nSmall\nBody\none\ntwo'],
    ['at most one blank line is kept', '<p>a</p><p></p><p></p><p></p><p>b</p>', 'a\n\nb'],
    ['the five entities and the blank are decoded', 'Tom &amp; Jerry &lt;b&gt; &quot;q&quot; it&#39;s&nbsp;ok', 'Tom & Jerry <b> "q" it\'s ok'],
    ['an escaped entity decodes once', '&amp;lt;tag&amp;gt; &amp;amp; &amp;nbsp;', '&lt;tag&gt; &amp; &nbsp;'],
    ['other entities stay as written', '&eacute;t&eacute; &#x2014; &copy;', '&eacute;t&eacute; &#x2014; &copy;'],
    ['tags with attributes go, their text stays', '<p class="x"><span style="color:red">red</span> <a href="/y">link</a></p>', 'red link'],
    ['the result is trimmed', '  <p>  padded  </p>\n\n', 'padded'],
  ])('%s', (_case, html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });

  it.each([null, undefined, ''])('gives "" for %j', (empty) => {
    expect(htmlToPlainText(empty)).toBe('');
  });
});
