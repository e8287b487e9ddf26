// BibTeX text byte for byte, and the save through the real bridge host's
// dialogs and file writes.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { bibtexEntry, bibtexFileName, bibtexKey, bibtexList, saveBibtex, stripBraces } from './bibtex';
import type { EvidenceRef } from './records';

const ref = (r: Partial<EvidenceRef>) => r as EvidenceRef;

describe('bibtex text', () => {
  it.each<[string, Partial<EvidenceRef>, number | string, string]>([
    ['the worked example', { title: 'Outcomes of repair', authors: 'Kestrin J, Faddon B', year: '2021', journal: '', url: '', notes: '' }, 1,
      '@article{J20211,\n  title = {Outcomes of repair},\n  author = {Kestrin J and Faddon B},\n  year = {2021}\n}'],
    ['a title only', { title: 'Alone' }, 4, '@article{refnd4,\n  title = {Alone}\n}'],
    ['every member, in order, braces stripped but not from url', {
      title: 'A {B} c', authors: 'Jane Kestrin and Bo Faddon', journal: 'J {x}', year: '2020', url: 'https://x.test/a?q={1}', notes: 'line one\nline {two}', level: 'RCT',
    }, '', '@article{Kestrin2020,\n  title = {A B c},\n  author = {Jane Kestrin and Bo Faddon},\n  journal = {J x},\n  year = {2020},\n  url = {https://x.test/a?q=%7B1%7D},\n  note = {line one\nline two}\n}'],
    ['"et al." stays one author', { title: 'T', authors: 'Kestrin J, et al.', year: '2019' }, 1,
      '@article{J20191,\n  title = {T},\n  author = {Kestrin J, et al.},\n  year = {2019}\n}'],
    ['surname, given name', { title: 'T', authors: 'Kestrin, Jane' }, 1, '@article{Kestrinnd1,\n  title = {T},\n  author = {Kestrin and Jane}\n}'],
    ['a year with a comma: the key keeps letters and digits, the year line as typed', { title: 'T', authors: 'Kestrin J', year: '2019, Epub' }, 2,
      '@article{J2019Epub2,\n  title = {T},\n  author = {Kestrin J},\n  year = {2019, Epub}\n}'],
    ['a year of punctuation only', { title: 'T', year: '—, ?' }, 1, '@article{refnd1,\n  title = {T},\n  year = {—, ?}\n}'],
    ['a url that would close the entry', { title: 'T', url: 'https://x.test/}evil' }, 1, '@article{refnd1,\n  title = {T},\n  url = {https://x.test/%7Devil}\n}'],
  ])('%s', (_name, r, suffix, expected) => expect(bibtexEntry(ref(r), suffix)).toBe(expected));

  it.each([
    ["O'Neil-Kestrin A", '2020', 'A20202'],
    ["Jane O'Neil-Kestrin", '2020', 'ONeilKestrin20202'],
    ['Zoë Ångström', '', 'ngstrmnd2'],
    ['Álvaro É', '1999', '19992'],
    ['', '', 'refnd2'],
    ['A Smith and B Jones', '2001', 'Smith20012'],
  ])('key of authors %j, year %j', (authors, year, key) => expect(bibtexKey(ref({ authors, year }), 2)).toBe(key));

  it('a list: suffixes 1..n, one empty line between entries, none after the last; empty list empty text', () => {
    const text = bibtexList([ref({ title: 'a' }), ref({ title: 'b', year: '2000' }), ref({ title: 'c' })]);
    expect(text).toBe('@article{refnd1,\n  title = {a}\n}\n\n@article{ref20002,\n  title = {b},\n  year = {2000}\n}\n\n@article{refnd3,\n  title = {c}\n}');
    expect(bibtexList([])).toBe('');
    expect(stripBraces(undefined)).toBe('');
  });

  it.each([
    ['Hip / knee: results', 'Hip_knee_results.bib'],
    ['x'.repeat(50), `${'x'.repeat(40)}.bib`],
    ['', 'reference.bib'],
    ['Ärzte über Knie', '_rzte_ber_Knie.bib'],
  ])('file name of %j', (title, name) => expect(bibtexFileName(title)).toBe(name));
});

describe('saveBibtex in the shell', () => {
  const bridge = installBridgeHost();
  const folder = mkdtempSync(join(tmpdir(), 'selvane-bib-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  it('writes the text as UTF-8 where the save dialog points', async () => {
    const target = join(folder, 'chosen.bib');
    await bridge.host.queueDialog(target);
    const text = bibtexList([ref({ title: 'Ünïcödé', authors: 'Kestrin J' })]);
    expect(await saveBibtex(text, 'evidence.bib')).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe(text);
    const shown = (await bridge.host.dialogs()).at(-1);
    expect(shown).toEqual(expect.objectContaining({ type: 'save', defaultPath: 'evidence.bib', filters: [{ name: 'BibTeX', extensions: ['bib'] }] }));
  });

  it('a cancelled dialog writes nothing and answers false', async () => {
    await bridge.host.queueDialog(null);
    expect(await saveBibtex('@article{x,\n}', 'cancelled.bib')).toBe(false);
    expect(existsSync(join(folder, 'cancelled.bib'))).toBe(false);
  });
});
