/**
 * The procedure page's "Evidence" tab: the open procedure's uploaded papers
 * (of the operating surgeon and of none), its shared references with
 * auto-fill and BibTeX export, and its shared evidence notes, under one
 * search field. References and notes come from the store's shared content
 * and change through the content writer; the papers are read here.
 */
import { BookOpen, Download, Search } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getMediaForProcedure, type MediaItem } from '../../db';
import { SectionCard } from '../../ui/SectionCard';
import { useStore } from '../../store';
import { ALL_REFERENCES_FILE_NAME, bibtexEntry, bibtexFileName, bibtexList, saveBibtex } from '../bibtex';
import { useCitationAutofill } from '../citation';
import { writeProcedureContent } from '../contentWriter';
import { PAPER_ACCEPT, refField, type EvidenceRef } from '../records';
import { confirmAndDeletePaper, useCardActions, useNotesDraft, useReferenceEditor, type ContentWrite } from './editing';
import { FileIcon } from './FileIcon';
import { FilteredRow, useShownKeys } from './filteredRows';
import { downloadPaper, hasCopy, opensFromName, PaperPreview, previewTargetOf, type PaperPreviewTarget } from './PaperPreview';
import { ReferenceCard } from './ReferenceCard';
import { ReferenceForm } from './ReferenceForm';
import { paperPicker, runUpload, silentCloudUpload } from './upload';
import './evidence.css';

export const TAB_AUTOFILL_MESSAGE = 'Could not auto-fill citation. Fill in manually below.';

const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');

/** The count line of the references card. */
export function referenceCountText(shown: number, total: number, query: string): string {
  if (total === 0) return 'No references added yet.';
  const word = total === 1 ? 'reference' : 'references';
  return query ? `${shown} of ${total} ${word}` : `${total} ${word}`;
}

/** The references a query leaves, each with its position in the full list. */
export function filterReferences(refs: readonly EvidenceRef[], query: string): { ref: EvidenceRef; index: number }[] {
  const q = query.toLowerCase();
  return refs
    .map((ref, index) => ({ ref, index }))
    .filter(({ ref }) => !q || (['title', 'authors', 'journal', 'notes'] as const).some((m) => lower(refField(ref, m)).includes(q)));
}

export const filterPapers = (papers: readonly MediaItem[], query: string) =>
  query ? papers.filter((p) => lower(p.file_name).includes(query.toLowerCase())) : [...papers];

// One formatter for every row: building one per call is what made long lists slow to draw.
const PAPER_DAY = new Intl.DateTimeFormat();

interface PaperLineProps {
  paper: MediaItem;
  onPreview: (paper: MediaItem) => void;
  onRemove: (paper: MediaItem) => void;
}

const PaperLine = memo(function PaperLine({ paper, onPreview: preview, onRemove: remove }: PaperLineProps) {
  const onPreview = () => preview(paper);
  const onRemove = () => remove(paper);
  const clickable = opensFromName(paper);
  const date = paper.created_at ? new Date(paper.created_at.replace(' ', 'T') + (paper.created_at.includes('Z') ? '' : 'Z')) : null;
  return (
    <div className="evidence-paper" style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '8px 10px', border: '1px solid var(--border)', borderRadius: 8 }}>
      <FileIcon fileName={paper.file_name} size={16} />
      <span
        role={clickable ? 'link' : undefined}
        tabIndex={clickable ? 0 : undefined}
        title={clickable ? 'Click to preview and annotate' : undefined}
        className={clickable ? 'evidence-paper-link' : undefined}
        onClick={clickable ? onPreview : undefined}
        onKeyDown={clickable ? (e) => e.key === 'Enter' && onPreview() : undefined}
        style={{ flex: 1, minWidth: 0, fontSize: 13, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', color: clickable ? 'var(--accent-text)' : 'var(--text-primary)', cursor: clickable ? 'pointer' : 'default' }}
      >
        {paper.file_name}
      </span>
      <span style={{ fontSize: 11, color: 'var(--text-muted)', whiteSpace: 'nowrap' }}>{date && !Number.isNaN(date.getTime()) ? PAPER_DAY.format(date) : ''}</span>
      {hasCopy(paper) ? (
        <>
          <button type="button" className="btn btn-sm" onClick={onPreview}>
            Preview
          </button>
          <button type="button" className="btn btn-sm" onClick={() => void downloadPaper(paper.file_path || '', paper.storage_path || '', paper.file_name)}>
            ⬇ Download
          </button>
        </>
      ) : null}
      <button type="button" className="btn btn-sm" style={{ color: '#dc2626' }} title="Remove" aria-label="Remove" onClick={onRemove}>
        ×
      </button>
    </div>
  );
});

export function EvidenceTab() {
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const shared = useStore((s) => s.sharedContent);
  const deleteMedia = useStore((s) => s.deleteMedia);

  const [papers, setPapers] = useState<MediaItem[]>([]);
  const [query, setQuery] = useState('');
  const [cite, setCite] = useState('');
  const [uploading, setUploading] = useState(false);
  const [preview, setPreview] = useState<PaperPreviewTarget | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const references = useMemo(() => (Array.isArray(shared?.evidence) ? shared.evidence : []), [shared]);
  const storedNotes = shared?.evidence_notes ?? '';
  const write: ContentWrite | null = useMemo(() => (procId ? (change) => writeProcedureContent(procId, 'tab', change) : null), [procId]);
  const editor = useReferenceEditor(references, write);
  const [notes, setNotes] = useNotesDraft(`proc:${procId ?? ''}`, storedNotes, write);
  const autofill = useCitationAutofill(TAB_AUTOFILL_MESSAGE);
  const shownRefs = useMemo(() => filterReferences(references, query), [references, query]);
  // A card's key suffix is its place in the list shown at the click.
  const cardActions = useCardActions(editor, (ref, index) => {
    const shownAt = shownRefs.findIndex((s) => s.index === index) + 1;
    void saveBibtex(bibtexEntry(ref, shownAt), bibtexFileName(refField(ref, 'title')));
  });

  const readPapers = useCallback(async () => {
    if (!procId) return;
    try {
      const rows = await getMediaForProcedure(procId, 'evidence', surgeonId);
      if (mounted.current && useStore.getState().selectedProcId === procId) setPapers(rows ?? []);
    } catch (e) {
      // The list stays as it was.
      console.warn('[research/evidence] the papers could not be read:', e instanceof Error ? e.message : String(e));
    }
  }, [procId, surgeonId]);
  useEffect(() => {
    if (!procId) return;
    let current = true;
    getMediaForProcedure(procId, 'evidence', surgeonId).then(
      (rows) => void (current && setPapers(rows ?? [])),
      (e: unknown) => console.warn('[research/evidence] the papers could not be read:', e instanceof Error ? e.message : String(e)),
    );
    return () => void (current = false);
  }, [procId, surgeonId]);

  const shownPapers = useMemo(() => new Set((procId ? filterPapers(papers, query) : []).map((p) => p.id)), [procId, papers, query]);
  const shownRefIndexes = useMemo(() => new Set(shownRefs.map((s) => s.index)), [shownRefs]);

  const upload = async () => {
    if (!procId || uploading) return;
    setUploading(true);
    try {
      await runUpload({
        pick: paperPicker(() => input.current),
        target: { procedureId: procId, surgeonId, context: 'evidence' },
        reread: readPapers,
        upload: silentCloudUpload,
      });
    } finally {
      if (mounted.current) setUploading(false);
    }
  };

  const removePaper = useCallback(
    (paper: MediaItem) =>
      void confirmAndDeletePaper(paper, deleteMedia).then(async (gone) => {
        if (gone) await readPapers();
      }),
    [deleteMedia, readPapers],
  );
  const previewPaper = useCallback((paper: MediaItem) => void previewTargetOf(paper).then(setPreview), []);
  const paperFilter = useShownKeys(shownPapers);
  const refFilter = useShownKeys(shownRefIndexes);
  const paperRows = useMemo(
    () =>
      papers.map((p) => (
        <FilteredRow key={p.id} shown={paperFilter} rowKey={p.id}>
          <PaperLine paper={p} onPreview={previewPaper} onRemove={removePaper} />
        </FilteredRow>
      )),
    [papers, paperFilter, previewPaper, removePaper],
  );
  const refRows = useMemo(
    () =>
      references.map((ref, index) => (
        <FilteredRow key={`${ref.id ?? 'x'}-${index}`} shown={refFilter} rowKey={index}>
          <ReferenceCard reference={ref} index={index} notesAs="plain" actions={cardActions} />
        </FilteredRow>
      )),
    [references, refFilter, cardActions],
  );

  const fetchCitation = () =>
    void autofill.fetchCitation(cite, (result) => {
      editor.applyCitation(result);
      setCite('');
    });

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 20 }} data-tab-body="Evidence">
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '8px 12px', border: '1px solid var(--border)', borderRadius: 8, background: 'var(--bg-white)' }}>
        <Search size={15} style={{ color: 'var(--text-muted)' }} aria-hidden />
        <input
          type="text"
          aria-label="Search uploaded papers and references…"
          placeholder="Search uploaded papers and references…"
          data-view-search=""
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          style={{ flex: 1, border: 'none', outline: 'none', background: 'transparent', fontSize: 13, color: 'var(--text-primary)' }}
        />
        {query ? (
          <button type="button" className="btn btn-sm" aria-label="✕" onClick={() => setQuery('')}>
            ✕
          </button>
        ) : null}
      </div>

      <SectionCard title="Uploaded Papers">
        <input ref={input} type="file" accept={PAPER_ACCEPT} hidden />
        <div style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 12 }}>
          <button type="button" className="btn btn-primary btn-sm" disabled={uploading} onClick={() => void upload()}>
            {uploading ? 'Uploading…' : '+ Upload Paper / Document'}
          </button>
          <span style={{ fontSize: 12, color: 'var(--text-muted)' }}>PDF, Word, PowerPoint, JPEG</span>
        </div>
        {shownPapers.size === 0 ? <div style={{ fontSize: 13, color: 'var(--text-muted)' }}>No papers uploaded yet.</div> : null}
        {procId && papers.length > 0 ? (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
            {paperRows}
          </div>
        ) : null}
      </SectionCard>

      <SectionCard title="References" badge="SHARED">
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 6, flexWrap: 'wrap' }}>
          <span style={{ fontSize: 11, fontWeight: 600, textTransform: 'uppercase', letterSpacing: '0.05em', color: 'var(--text-muted)' }}>Auto-cite from URL</span>
          <input
            type="text"
            aria-label="Paste PubMed, DOI, or journal URL…"
            placeholder="Paste PubMed, DOI, or journal URL…"
            value={cite}
            onChange={(e) => setCite(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && fetchCitation()}
            style={{ flex: 1, minWidth: 160, padding: '6px 10px', fontSize: 13, border: '1px solid var(--border)', borderRadius: 6, background: 'var(--bg-white)', color: 'var(--text-primary)' }}
          />
          <button type="button" className="btn btn-primary btn-sm" disabled={autofill.fetching || !cite.trim()} style={autofill.fetching ? { opacity: 0.6 } : undefined} onClick={fetchCitation}>
            {autofill.fetching ? 'Fetching…' : 'Fetch Citation'}
          </button>
        </div>
        {autofill.message ? <div style={{ color: '#b45309', fontSize: 12, marginBottom: 6 }}>{autofill.message}</div> : null}
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, margin: '10px 0' }}>
          <span style={{ flex: 1, fontSize: 12, color: 'var(--text-muted)' }} data-reference-count="">
            {referenceCountText(shownRefs.length, references.length, query)}
          </span>
          {references.length > 0 ? (
            <button type="button" className="btn btn-sm" title="Export all references as BibTeX" onClick={() => void saveBibtex(bibtexList(references), ALL_REFERENCES_FILE_NAME)}>
              <Download size={12} aria-hidden /> Export .bib
            </button>
          ) : null}
          {!editor.open ? (
            <button type="button" className="btn btn-primary btn-sm" onClick={editor.openNew}>
              + Add Manually
            </button>
          ) : null}
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          {editor.open ? (
            <ReferenceForm variant="tab" form={editor.form} editing={editor.editingIndex !== null} onChange={editor.setForm} onSubmit={() => void editor.submit()} onCancel={editor.cancel} />
          ) : null}
          {refRows}
        </div>
        {references.length === 0 && !editor.open ? (
          <div style={{ textAlign: 'center', padding: 24, border: '1.5px dashed var(--border)', borderRadius: 10, color: 'var(--text-muted)' }}>
            <BookOpen size={28} aria-hidden />
            <div style={{ fontSize: 14, fontWeight: 600, margin: '6px 0 2px', color: 'var(--text-secondary)' }}>No references yet</div>
            <div style={{ fontSize: 12 }}>Paste a URL above to auto-cite, or add manually.</div>
          </div>
        ) : null}
        {references.length > 0 && query && shownRefs.length === 0 ? (
          <div style={{ fontSize: 13, color: 'var(--text-muted)' }}>No references match &quot;{query}&quot;</div>
        ) : null}
      </SectionCard>

      <SectionCard title="Evidence Notes" badge="SHARED">
        <textarea
          rows={5}
          spellCheck
          aria-label="Evidence Notes"
          placeholder="Add clinical notes, teaching points, or general evidence commentary for this procedure..."
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
          style={{ width: '100%', boxSizing: 'border-box', resize: 'vertical', padding: '8px 10px', fontSize: 13, lineHeight: 1.6, border: '1px solid var(--border)', borderRadius: 8, fontFamily: 'inherit', background: 'var(--bg-white)', color: 'var(--text-primary)' }}
        />
      </SectionCard>

      {preview ? <PaperPreview target={preview} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}
