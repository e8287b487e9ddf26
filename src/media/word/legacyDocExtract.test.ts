// word-extractor as the page's worker runs it, on files of our own: a .doc
// made by the office suite reads as its paragraphs; a sector chain that loops
// through two sectors is refused at once instead of growing until memory runs out.
import { describe, expect, it } from 'vitest';
import { loopingSectorChainDoc } from '../../../e2e/fixtures/docFixtures';
import { LEGACY_TEXT, makeLegacyDoc } from '../../../e2e/fixtures/wordFixtures';
import { paragraphsToHtml } from './pages';
import { extractLegacyDocText, LEGACY_DOC_DAMAGED } from './legacyDocExtract';

describe('legacy .doc extraction', () => {
  it('reads a LibreOffice .doc: blank lines part paragraphs, single breaks stay breaks', async () => {
    const text = await extractLegacyDocText(new Uint8Array(makeLegacyDoc(LEGACY_TEXT)));
    expect(paragraphsToHtml(text)).toBe(
      '<p>Legacy operative note</p>\n<p>The patient was placed supine.<br>A tourniquet was applied.</p>\n<p>The wound was closed in layers.</p>',
    );
  }, 180_000);

  it('refuses a sector chain that loops between two sectors', async () => {
    await expect(extractLegacyDocText(new Uint8Array(loopingSectorChainDoc()))).rejects.toThrow(LEGACY_DOC_DAMAGED);
  });
});
