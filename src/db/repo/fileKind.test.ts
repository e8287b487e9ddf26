// File kinds by extension, as the media library and note attachments pick their icons.
import { describe, expect, it } from 'vitest';
import { fileKind, type FileKind } from './media';

describe('fileKind', () => {
  const listed: Array<[FileKind, string[]]> = [
    ['pdf', ['pdf']],
    ['image', ['jpg', 'jpeg', 'png', 'gif', 'webp']],
    ['word', ['doc', 'docx']],
    ['presentation', ['ppt', 'pptx']],
    ['video', ['mp4', 'mov', 'avi', 'm4v', 'mkv', 'wmv']],
  ];

  it.each(listed)('gives %s for each of its extensions, in any letter case', (kind, extensions) => {
    for (const ext of extensions) {
      expect(fileKind(`file.${ext}`), ext).toBe(kind);
      expect(fileKind(`File.${ext.toUpperCase()}`), ext.toUpperCase()).toBe(kind);
      expect(fileKind(`Mixed.${ext[0].toUpperCase()}${ext.slice(1)}`), ext).toBe(kind);
    }
  });

  it.each<[string, string | null | undefined, FileKind]>([
    ['the last extension decides', 'scan.pdf.PNG', 'image'],
    ['a name like Scan.JPEG', 'Scan.JPEG', 'image'],
    ['talk.pptx', 'talk.pptx', 'presentation'],
    ['op.doc', 'op.doc', 'word'],
    ['an extension not listed', 'archive.tar.gz', 'other'],
    ['a listed extension with more behind it', 'notes.docx.bak', 'other'],
    ['a name ending in "."', 'draft.', 'other'],
    ['a name without "."', 'README', 'other'],
    ['a name without "." is taken whole', 'PDF', 'pdf'],
    ['a hidden file name', '.mp4', 'video'],
    ['the empty name', '', 'other'],
    ['an absent name', undefined, 'other'],
    ['null', null, 'other'],
  ])('%s: %s gives %s', (_what, name, kind) => {
    expect(fileKind(name)).toBe(kind);
  });

  it('never fails, also for values that are not texts', () => {
    expect(fileKind()).toBe('other');
    for (const odd of [42, {}, ['a.pdf']]) expect(fileKind(odd as never)).toBe('other');
  });
});
