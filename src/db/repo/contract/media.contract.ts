/** Contract of the media, annotation, library-section, notes, settings and OR-session repositories. */
import { beforeEach, describe, expect, it } from 'vitest';
import { seedCatalogue, TRICKY_TEXTS } from './catalogue.contract';
import type { ContractTarget } from './target';

export function mediaContract(t: ContractTarget): void {
  const r = t.repo;
  const add = (fileName: string, more: Partial<Parameters<typeof r.addMedia>[0]> = {}) =>
    r.addMedia({ procedureId: 'p_tka', filePath: `/media/${fileName}`, fileName, ...more });

  describe(`media (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('derives the media type from the last extension, in any case', async () => {
      const cases: Array<[string, string]> = [
        ['Knee.JPG', 'image'],
        ['scan.webp', 'image'],
        ['clip.m4v', 'video'],
        ['talk.WMV', 'video'],
        ['paper.pdf', 'document'],
        ['op.docx', 'document'],
        ['README', 'document'],
        ['photo.jpeg.pdf', 'document'],
        ['archive.tar.gz', 'document'],
      ];
      for (const [name, type] of cases) {
        const id = await add(name);
        expect(id).not.toBeNull();
        expect((await r.getMediaById(id as number))?.media_type, name).toBe(type);
      }
    });

    it('gives distinct ids to rows added at once, so deleting one keeps the others', async () => {
      const ids = await Promise.all([add('a.png'), add('b.png'), add('c.png'), add('d.png')]);
      expect(new Set(ids).size).toBe(4);
      await r.deleteMedia(ids[1] as number);
      const left = (await r.getMediaForProcedure('p_tka')).map((m) => m.file_name).sort();
      expect(left).toEqual(['a.png', 'c.png', 'd.png']);
    });

    it('filters by surgeon (own and shared rows) and by context', async () => {
      await add('shared.png');
      await add('mine.png', { surgeonId: 's_a' });
      await add('theirs.png', { surgeonId: 's_b' });
      await add('paper.pdf', { surgeonId: 's_a', context: 'evidence' });
      const names = async (ctx: string | null, surgeon: string | null) =>
        (await r.getMediaForProcedure('p_tka', ctx, surgeon)).map((m) => m.file_name).sort();
      expect(await names(null, 's_a')).toEqual(['mine.png', 'paper.pdf', 'shared.png']);
      expect(await names('procedure', 's_a')).toEqual(['mine.png', 'shared.png']);
      expect(await names('evidence', null)).toEqual(['paper.pdf']);
      expect(await names(null, null)).toHaveLength(4);
      const counts = await r.getMediaCountsByContext('procedure');
      expect(counts).toEqual([{ procedure_id: 'p_tka', count: 3 }]);
      const all = await r.getAllMedia();
      expect(all.find((m) => m.file_name === 'mine.png')?.procedure_name).toBe('Total Knee');
      expect(all.find((m) => m.file_name === 'mine.png')).toMatchObject({ context: 'procedure', custom_section_id: null, storage_path: null });
    });

    it('updates the listed columns only and deletes a row with its annotations', async () => {
      const id = (await add('x.pdf')) as number;
      const other = (await add('y.pdf')) as number;
      await r.updateMediaMeta(id, { caption: TRICKY_TEXTS[1], display_size: 'large', ...({ procedure_id: 'p_tha' } as object) });
      expect(await r.getMediaById(id)).toMatchObject({ caption: TRICKY_TEXTS[1], display_size: 'large', procedure_id: 'p_tka' });

      const a1 = (await r.addAnnotation({ mediaId: id, type: 'highlight', page: 2, anchor: { rects: [[1, 2, 3, 4]] } })) as number;
      const a2 = (await r.addAnnotation({ mediaId: id, type: 'note', text: 'see' })) as number;
      await r.addAnnotation({ mediaId: other, type: 'underline' });
      expect(a1).not.toBe(a2);
      await r.updateAnnotation(a1, { color: '#ff0000', anchor: { rects: [] }, ...({ media_id: other } as object) });
      const anns = await r.getAnnotationsForMedia(id);
      expect(anns.map((a) => a.type)).toEqual(['highlight', 'note']);
      expect(anns[0]).toMatchObject({ color: '#ff0000', anchor: '{"rects":[]}', page: 2, media_id: id });
      expect(anns[1]).toMatchObject({ color: '#fde047', text: 'see', anchor: '{}', page: null });
      await r.deleteAnnotation(a2);
      expect(await r.getAnnotationById(a2)).toBeNull();

      await r.saveImageAnnotation(id, { layers: [], planMediaId: other });
      await r.deleteMedia(id);
      expect(await r.getMediaById(id)).toBeNull();
      expect(await r.getAnnotationsForMedia(id)).toEqual([]);
      expect(await r.getImageAnnotation(id)).toBeNull();
      expect(await r.getAnnotationsForMedia(other)).toHaveLength(1);
    });

    it('files document annotations under a media row id, its numeric text or a note attachment id', async () => {
      const doc = (await add('paper.pdf')) as number;
      const cases: Array<[string, number | string, number | string, boolean]> = [
        // [form, the id given, the media_id read back, names a media row]
        ['a number', doc, doc, true],
        ['its numeric text', String(doc), doc, true],
        ['an attachment id', 'att_1700000000000', 'att_1700000000000', false],
        ['a copied attachment id', 'att_1700000000000_x9q', 'att_1700000000000_x9q', false],
      ];
      for (const [form, given, stored, isRow] of cases) {
        const id = (await r.addAnnotation({ mediaId: given, type: 'highlight', page: 1, anchor: { x: 0.1, y: 0.2, w: 0.3, h: 0.05 } })) as number;
        expect(await r.getAnnotationById(id), form).toMatchObject({ media_id: stored, type: 'highlight', page: 1 });
        expect((await r.getAnnotationsForMedia(given)).map((a) => a.id), form).toContain(id);
        const media = await r.getMediaById(given);
        if (isRow) expect(media, form).toMatchObject({ id: doc, file_name: 'paper.pdf' });
        else expect(media, form).toBeNull();
      }
      // The number and its text name one document; each attachment id keeps only its own marks.
      expect(await r.getAnnotationsForMedia(doc)).toHaveLength(2);
      expect(await r.getAnnotationsForMedia(String(doc))).toHaveLength(2);
      expect(await r.getAnnotationsForMedia('att_1700000000000')).toHaveLength(1);
      expect(await r.getAnnotationsForMedia('att_1700000000000_x9q')).toHaveLength(1);
      expect(await r.getAnnotationsForMedia('att_1700000000001')).toEqual([]);
      expect(await r.getMediaById(doc + 1000)).toBeNull();
      // A note attachment has no planning overlay.
      expect(await r.getImageAnnotation('att_1700000000000')).toBeNull();
      await r.deleteImageAnnotation('att_1700000000000');
      await expect(r.saveImageAnnotation('att_1700000000000', {})).rejects.toThrow(/note attachment/);
      // Deleting the document leaves the attachment's marks alone.
      await r.deleteMedia(doc);
      expect(await r.getAnnotationsForMedia(doc)).toEqual([]);
      expect(await r.getAnnotationsForMedia('att_1700000000000')).toHaveLength(1);
    });

    it('refuses a media id that is neither a row id nor an attachment id', async () => {
      for (const bad of ['', 'paper.pdf', 'att_', 'att_12_!', 1.5, null, {}]) {
        await expect(r.addAnnotation({ mediaId: bad as never, type: 'note' }), String(bad)).rejects.toThrow('The media id must be');
        await expect(r.getAnnotationsForMedia(bad as never), String(bad)).rejects.toThrow('The media id must be');
        expect(await r.getMediaById(bad as never), String(bad)).toBeNull();
      }
    });

    it('keeps one planning overlay per picture and finds the plan pictures', async () => {
      const xray = (await add('xray.png')) as number;
      const plan = (await add('xray_planned.png')) as number;
      const plain = (await add('plain.png')) as number;
      expect(await r.getImageAnnotation(xray)).toBeNull();
      await r.saveImageAnnotation(xray, { layers: [{ kind: 'line' }] });
      await r.saveImageAnnotation(xray, { layers: [], planMediaId: plan });
      await r.saveImageAnnotation(plain, null);
      expect(await r.getImageAnnotation(xray)).toEqual({ layers: [], planMediaId: plan });
      expect(await r.getImageAnnotation(plain)).toEqual({});
      expect((await r.getAnnotatedImageIds('p_tka')).sort()).toEqual([xray, plain].sort());
      expect(await r.getPlanImageIds('p_tka')).toEqual([plan]);
      await r.deleteImageAnnotation(xray);
      expect(await r.getPlanImageIds('p_tka')).toEqual([]);
    });
  });

  describe(`library sections (${t.name})`, () => {
    const ref = { id: 1, title: 'Paper', authors: 'A', journal: 'J', year: '2020', url: 'https://x', level: 'Level I', notes: '' };

    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('creates, filters, renames and deletes sections with their files', async () => {
      await r.createCustomSection({ id: 'cs_b', name: 'Videos', sortOrder: 2, sectionType: 'video' });
      await r.createCustomSection({ id: 'cs_a', name: 'Papers', sortOrder: 1 });
      await r.renameCustomSection('cs_a', TRICKY_TEXTS[0]);
      const all = await r.getCustomSections();
      expect(all.map((s) => s.id).sort()).toEqual(['cs_a', 'cs_b']);
      if (!t.differs('unsorted')) expect(all.map((s) => s.id)).toEqual(['cs_a', 'cs_b']);
      expect((await r.getCustomSections('evidence')).map((s) => [s.id, s.name, s.section_type])).toEqual([['cs_a', TRICKY_TEXTS[0], 'evidence']]);
      await r.addMedia({ customSectionId: 'cs_a', filePath: '/p.pdf', fileName: 'p.pdf', context: 'evidence' });
      await r.addMedia({ customSectionId: 'cs_a', filePath: '/q.pdf', fileName: 'q.pdf', context: 'evidence' });
      await r.addMedia({ customSectionId: 'cs_b', filePath: '/v.mp4', fileName: 'v.mp4', context: 'video' });
      expect((await r.getCustomSectionMediaCounts()).sort((x, y) => x.custom_section_id.localeCompare(y.custom_section_id))).toEqual([
        { custom_section_id: 'cs_a', count: 2 },
        { custom_section_id: 'cs_b', count: 1 },
      ]);
      expect(await r.getMediaForCustomSection('cs_a', 'evidence')).toHaveLength(2);
      expect(await r.getMediaForCustomSection('cs_a', 'video')).toHaveLength(0);
      await r.deleteCustomSection('cs_a');
      expect((await r.getCustomSections()).map((s) => s.id)).toEqual(['cs_b']);
      expect(await r.getMediaForCustomSection('cs_a')).toEqual([]);
      expect(await r.getMediaForCustomSection('cs_b')).toHaveLength(1);
    });

    it('round-trips evidence, notes and video links, and reads a missing section as empty', async () => {
      await r.createCustomSection({ id: 'cs_e', name: 'E' });
      await r.createCustomSection({ id: 'cs_v', name: 'V', sectionType: 'video' });
      expect(await r.getCustomSectionContent('cs_e')).toEqual({ evidence: [], notes: '' });
      expect(await r.getCustomSectionContent('cs_missing')).toEqual({ evidence: [], notes: '' });
      expect(await r.getVideoCustomSectionContent('cs_missing')).toEqual({ videoLinks: [] });
      await r.saveCustomSectionContent('cs_e', { evidence: [ref], notes: '<p>n</p>' });
      await r.saveVideoCustomSectionContent('cs_v', { videoLinks: [{ id: 5, url: 'https://v', title: 't' }] });
      expect(await r.getCustomSectionContent('cs_e')).toEqual({ evidence: [ref], notes: '<p>n</p>' });
      expect(await r.getVideoCustomSectionContent('cs_v')).toEqual({ videoLinks: [{ id: 5, url: 'https://v', title: 't' }] });
      expect(await r.getAllCustomSectionEvidence()).toEqual([{ id: 'cs_e', name: 'E', evidence: [ref], notes: '<p>n</p>' }]);
      expect(await r.getAllCustomSectionVideoLinks()).toEqual([{ id: 'cs_v', name: 'V', video_links: [{ id: 5, url: 'https://v', title: 't' }] }]);
      await expect(r.saveCustomSectionContent('cs_e', { evidence: [ref] } as never)).rejects.toThrow(/notes/);
      expect((await r.getCustomSectionContent('cs_e')).notes).toBe('<p>n</p>');
    });
  });

  describe(`notes (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
    });

    it('keeps sections and pages, updates only the given parts, and deletes pages with their section', async () => {
      await r.createNoteSection({ id: 'ns_1', name: 'Reading' });
      await r.createNotePage({ id: 'np_1', sectionId: 'ns_1', title: 'First', sortOrder: 1 });
      await r.createNotePage({ id: 'np_0', sectionId: 'ns_1', title: 'Zeroth', sortOrder: 0 });
      if (t.differs('notesInactive')) {
        expect(await r.getNoteSections()).toEqual([]);
        expect(await r.getNotePages('ns_1')).toEqual([]);
        return;
      }
      expect((await r.getNotePages('ns_1')).map((p) => p.id)).toEqual(['np_0', 'np_1']);
      expect((await r.getNotePages('ns_1'))[1].content).toBe('{}');
      await r.updateNotePage('np_1', { content: { type: 'doc', content: [] } });
      await r.updateNotePage('np_1', { attachments: [{ name: 'a.pdf' }] });
      await r.updateNotePage('np_1', {});
      const page = (await r.getAllNotePages()).find((p) => p.id === 'np_1');
      expect(page).toMatchObject({ title: 'First', content: '{"type":"doc","content":[]}', attachments: '[{"name":"a.pdf"}]' });
      expect(await r.getNotePageAttachments('np_1')).toEqual([{ name: 'a.pdf' }]);
      expect(await r.getNotePageAttachments('np_none')).toEqual([]);
      await r.renameNoteSection('ns_1', 'Reading list');
      expect((await r.getNoteSections())[0].name).toBe('Reading list');
      await r.deleteNotePage('np_0');
      expect((await r.getNotePages('ns_1')).map((p) => p.id)).toEqual(['np_1']);
      await r.deleteNoteSection('ns_1');
      expect(await r.getAllNotePages()).toEqual([]);
    });
  });

  describe(`settings and OR sessions (${t.name})`, () => {
    beforeEach(async () => {
      await t.reset();
      await seedCatalogue(t);
    });

    it('inserts and replaces settings', async () => {
      expect(await r.getSetting('oe_email')).toBeNull();
      await r.setSetting('oe_email', 'a@b.c');
      await r.setSetting('oe_email', TRICKY_TEXTS[1]);
      await r.setSetting('workspace_sharing_consent_at', '');
      expect(await r.getSetting('oe_email')).toBe(TRICKY_TEXTS[1]);
      expect(await r.getSetting('workspace_sharing_consent_at')).toBe('');
      await expect(r.setSetting('oe_email', null as never)).rejects.toThrow(/value/);
    });

    it('records an OR run', async () => {
      const id = await r.startSession('p_tka', 's_a');
      expect(typeof id).toBe('number');
      await r.completeSession(id as number, [true, false, true], 'uneventful');
      if (t.differs('sessionsInactive')) {
        expect(await r.getOrSessionById(id as number)).toBeNull();
        return;
      }
      expect(await r.getOrSessionById(id as number)).toMatchObject({
        procedure_id: 'p_tka',
        surgeon_id: 's_a',
        steps_done: '[true,false,true]',
        notes: 'uneventful',
      });
      expect((await r.getOrSessionById(id as number))?.completed_at).toBeTruthy();
      expect(await r.getAllOrSessions()).toHaveLength(1);
    });
  });
}
