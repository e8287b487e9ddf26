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

  it.each([
    ['placement and size go, colours and emphasis stay', '<div style="position:fixed;inset:0;width:100vw;height:100vh;z-index:99999;color:red;font-weight:bold">x</div>', '<div style="color: red; font-weight: bold">x</div>'],
    ['a style with nothing allowed goes whole', '<p style="position:absolute;top:0">x</p>', '<p>x</p>'],
    ['a remote background picture in a style goes', '<p style="background-color:url(https://beacon.example/a.png);text-align:center">x</p>', '<p style="text-align: center">x</p>'],
    ['a remote picture loses its source', '<img src="https://beacon.example/read?u=1" alt="scan">', '<img alt="scan">'],
    ['a scheme-relative source is remote', '<img src="//beacon.example/a.png">', '<img>'],
    ['srcset, poster and background go', '<img src="x.png" srcset="https://b.example/1.png 1x"><video poster="https://b.example/p.png"></video><table background="https://b.example/t.png"><tbody><tr><td>t</td></tr></tbody></table>', '<img src="x.png"><video></video><table><tbody><tr><td>t</td></tr></tbody></table>'],
    ['remote media sources go', '<video src="https://b.example/v.mp4"></video><audio><source src="https://b.example/a.mp3"></audio>', '<video></video><audio><source></audio>'],
    ['a picture inside the text stays', '<img src="data:image/png;base64,iVBORw0KGgo=">', '<img src="data:image/png;base64,iVBORw0KGgo=">'],
  ])('%s', (_case, html, clean) => {
    expect(sanitizeHtml(html)).toBe(clean);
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
