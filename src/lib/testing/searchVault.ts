/**
 * Writes a search test library into the open vault through the repository
 * functions (so sensitive fields are stored encrypted, as the app stores
 * them). Rows the vault cannot hold, those of a procedure or surgeon it does
 * not know, are left out; a fresh vault gives the row ids the lists carry.
 */
import * as db from '../../db';
import { useStore } from '../../store';
import type { GlobalSearchLibrary, GlobalSearchReads } from '../globalSearch';

function attachmentList(text: string): db.JsonValue[] {
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? (list as db.JsonValue[]) : [];
  } catch {
    return [];
  }
}

export async function writeSearchLibrary(lib: GlobalSearchLibrary, reads: GlobalSearchReads): Promise<GlobalSearchReads> {
  const procs = new Set(lib.procedures.map((p) => p.id));
  const surgeons = new Set(lib.surgeons.map((s) => s.id));
  const known = (r: { procedure_id?: string | null; surgeon_id?: string | null }) =>
    (!r.procedure_id || procs.has(r.procedure_id)) && (!r.surgeon_id || surgeons.has(r.surgeon_id));

  for (const s of lib.subspecialties) await db.createSubspecialty({ id: s.id, name: s.name, sortOrder: s.sort_order });
  for (const p of lib.procedures) await db.createProcedure({ id: p.id, subspecialtyId: p.subspecialty_id, name: p.name });
  for (const s of lib.surgeons) {
    await db.createSurgeon({ id: s.id, name: s.name, role: s.role });
    if (s.subspecialty_ids.length) await db.setSurgeonSubspecialties(s.id, s.subspecialty_ids);
    if (s.primary_specialty_id) await db.setPrimarySurgeonSpecialty(s.id, s.primary_specialty_id);
  }

  const evidence = new Map(reads.evidenceLibrary.map((r) => [r.procedure_id, r]));
  const videos = new Map(reads.videoLibrary.map((r) => [r.procedure_id, r]));
  for (const s of reads.shared.filter(known)) {
    const { procedure_id: id, ...texts } = s;
    await db.upsertSharedContent(id, {
      ...texts,
      evidence: evidence.get(id)?.evidence ?? [],
      evidence_notes: evidence.get(id)?.evidence_notes ?? '',
      video_links: videos.get(id)?.video_links ?? [],
    });
  }
  const stepLists = new Map<string, string[]>();
  for (const s of reads.steps.filter(known)) {
    const key = JSON.stringify([s.procedure_id, s.surgeon_id]);
    stepLists.set(key, [...(stepLists.get(key) ?? []), s.step_text]);
  }
  for (const [key, texts] of stepLists) {
    const [procId, surgeonId] = JSON.parse(key) as [string, string];
    await db.upsertSteps(procId, surgeonId, texts);
  }
  for (const { procedure_id, surgeon_id, ...fields } of reads.overrides.filter(known)) {
    await db.upsertOverride(procedure_id, surgeon_id, fields);
  }
  for (const im of reads.implants.filter(known)) {
    await db.addImplant(im.procedure_id!, im.surgeon_id!, { implant_name: im.implant_name, size: im.size, detail: im.detail });
  }
  for (const ins of reads.instruments.filter(known)) {
    await db.addInstrumentToProcedure(ins.procedure_id, ins.surgeon_id, ins.name, ins.category ?? '');
    await db.updateInstrumentInProcedure(ins.instrument_id, { vendor: ins.vendor, notes: ins.notes });
  }
  const sections = [
    ...reads.customEvidence.map((s) => ({ ...s, type: 'evidence' })),
    ...reads.customVideos.map((s) => ({ ...s, type: 'video' })),
  ];
  for (const [i, s] of sections.entries()) await db.createCustomSection({ id: s.id, name: s.name, sortOrder: i, sectionType: s.type });
  for (const s of reads.customEvidence) await db.saveCustomSectionContent(s.id, { evidence: s.evidence, notes: s.notes });
  for (const s of reads.customVideos) await db.saveVideoCustomSectionContent(s.id, { videoLinks: s.video_links });
  for (const m of reads.media.filter(known)) {
    const id = await db.addMedia({
      procedureId: m.procedure_id,
      customSectionId: m.custom_section_id,
      surgeonId: m.surgeon_id,
      filePath: `/media/${m.file_name}`,
      fileName: m.file_name,
      context: m.context,
    });
    if (m.caption) await db.updateMediaMeta(id!, { caption: m.caption });
  }
  for (const s of lib.noteSections) await db.createNoteSection({ id: s.id, name: s.name, sortOrder: s.sort_order });
  for (const p of lib.notePages) {
    await db.createNotePage({ id: p.id, sectionId: p.section_id, title: p.title, sortOrder: p.sort_order });
    await db.updateNotePage(p.id, { content: p.content, attachments: attachmentList(p.attachments) });
  }

  return {
    ...reads,
    shared: reads.shared.filter(known),
    steps: reads.steps.filter(known),
    overrides: reads.overrides.filter(known),
    implants: reads.implants.filter(known),
    instruments: reads.instruments.filter(known),
    media: reads.media.filter(known),
  };
}

/** The store's lists the search reads, read from the open vault as a load does. */
export async function loadSearchLists(): Promise<void> {
  const [subspecialties, procedures, surgeons, customSections, noteSections, notePages] = await Promise.all([
    db.getSubspecialties(),
    db.getProcedures(),
    db.getSurgeons(),
    db.getCustomSections(),
    db.getNoteSections(),
    db.getAllNotePages(),
  ]);
  useStore.setState({ subspecialties, procedures, surgeons, customSections, noteSections, notePages });
}
