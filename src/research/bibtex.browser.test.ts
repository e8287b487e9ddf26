// @vitest-environment jsdom
// The browser branch of the BibTeX save: a blob download, released 2 s later.
import { afterEach, expect, it, vi } from 'vitest';
import { saveBibtex } from './bibtex';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it('downloads a BibTeX blob under the proposed name and releases its address 2,000 ms later', async () => {
  vi.useFakeTimers();
  const blobs: Blob[] = [];
  const created = vi.fn((b: Blob) => (blobs.push(b), 'blob:bib-1'));
  const revoked = vi.fn();
  Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked });
  const clicks: { href: string; download: string; attached: boolean }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.href, download: this.download, attached: this.isConnected });
  });

  expect(await saveBibtex('@article{a,\n  title = {é}\n}', 'evidence.bib')).toBe(true);
  expect(clicks).toEqual([{ href: 'blob:bib-1', download: 'evidence.bib', attached: false }]);
  expect(blobs[0].type).toBe('application/x-bibtex');
  expect(await blobs[0].text()).toBe('@article{a,\n  title = {é}\n}');
  vi.advanceTimersByTime(1999);
  expect(revoked).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(revoked).toHaveBeenCalledWith('blob:bib-1');
});
