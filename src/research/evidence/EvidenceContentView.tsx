/**
 * The evidence of one procedure or one custom section in the library: back
 * bar, action bar, and the Papers, References and Notes tabs. The two
 * callers differ only through their adapter (breadcrumb, PubMed term, the
 * reads and the writer, where the form shows, the notes texts).
 *
 * After a failed read the view says so and refuses every save: writing the
 * empty lists it holds would erase the stored content.
 */
import { BookOpen, Paperclip } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { MediaItem } from '../../db';
import { openExternalLink } from '../../lib/links';
import { RichTextArea } from '../../ui/richtext/RichTextArea';
import { useStore } from '../../store';
import { useCitationAutofill } from '../citation';
import { onContentWritten, type ContentTarget } from '../contentWriter';
import { DocumentViewerOverlay, type DocumentViewerTarget } from '../DocumentViewerOverlay';
import { PAPER_ACCEPT, type EvidenceRef } from '../records';
import { serviceUrl } from '../services';
import { confirmAndDeletePaper, useCardActions, useNotesDraft, useReferenceEditor, type ContentWrite } from './editing';
import { PaperRow } from './PaperRow';
import { ReferenceCard } from './ReferenceCard';
import { ReferenceForm } from './ReferenceForm';
import { evidenceLibraryStyles as S } from './styles';
import { paperPicker, runUpload, type UploadTarget } from './upload';
import './evidence.css';

export const LIBRARY_AUTOFILL_MESSAGE = 'Could not auto-fill. Please fill in manually.';

export interface EvidenceContent {
  papers: MediaItem[];
  references: EvidenceRef[];
  notes: string;
}

export interface EvidenceViewAdapter {
  target: ContentTarget;
  breadcrumb: ReactNode;
  /** The PubMed search term, already encoded as one address component. */
  pubmedTerm: string;
  pubmedTitle: string;
  readPapers: () => Promise<MediaItem[]>;
  write: ContentWrite;
  uploadTarget: UploadTarget;
  /** The section page shows an open form above every tab; the procedure view on References only. */
  formOnEveryTab: boolean;
  formVariant: 'library' | 'section';
  notesHeading: string | null;
  notesPlaceholder: string;
  unreadable: string;
}

export type EvidenceTabId = 'papers' | 'refs' | 'notes';

const keyOf = (t: ContentTarget) => (t.procId !== undefined ? `proc:${t.procId}` : `section:${t.sectionId}`);

export function pubmedSearchUrl(term: string): string {
  return `${serviceUrl('pubmedUrl')}/?term=${term}`;
}

export interface EvidenceContentViewProps {
  adapter: EvidenceViewAdapter;
  /** The content as read; null after a failed read. */
  content: EvidenceContent | null;
  onBack: () => void;
}

export function EvidenceContentView({ adapter, content, onBack }: EvidenceContentViewProps) {
  const key = keyOf(adapter.target);
  const failed = content === null;
  const [papers, setPapers] = useState<MediaItem[]>(content?.papers ?? []);
  const [references, setReferences] = useState<EvidenceRef[]>(content?.references ?? []);
  const [storedNotes, setStoredNotes] = useState(content?.notes ?? '');
  const [tab, setTab] = useState<EvidenceTabId>('papers');
  const [cite, setCite] = useState('');
  const [uploading, setUploading] = useState(false);
  const [previewId, setPreviewId] = useState<number | null>(null);
  const [viewer, setViewer] = useState<DocumentViewerTarget | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const shownKey = useRef(key);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const deleteMedia = useStore((s) => s.deleteMedia);

  const write = useMemo<ContentWrite | null>(() => (failed ? null : adapter.write), [failed, adapter.write]);
  const editor = useReferenceEditor(references, write);
  const [notes, setNotes] = useNotesDraft(key, storedNotes, write);
  const autofill = useCitationAutofill(LIBRARY_AUTOFILL_MESSAGE);
  const cardActions = useCardActions(editor);

  // Another procedure or section, or the same one read again: taken while rendering, so no stale frame shows.
  const [shownContent, setShownContent] = useState(content);
  if (shownContent !== content) {
    setShownContent(content);
    setPapers(content?.papers ?? []);
    setReferences(content?.references ?? []);
    setStoredNotes(content?.notes ?? '');
  }
  // Another procedure closes the form and keeps its values.
  const [formKey, setFormKey] = useState(key);
  if (formKey !== key) {
    setFormKey(key);
    editor.hide();
  }
  useEffect(() => {
    shownKey.current = key;
  }, [key]);

  useEffect(
    () =>
      onContentWritten((target, written) => {
        if (keyOf(target) !== shownKey.current) return;
        setReferences(written.evidence);
        setStoredNotes(written.notes);
      }),
    [],
  );

  const rereadPapers = async () => {
    const readFor = shownKey.current;
    try {
      const rows = await adapter.readPapers();
      if (shownKey.current === readFor) setPapers(rows ?? []);
    } catch (e) {
      console.warn('[research/evidence] the papers could not be read:', e instanceof Error ? e.message : String(e));
    }
  };

  const upload = async () => {
    if (uploading || failed) return;
    setUploading(true);
    try {
      await runUpload({ pick: paperPicker(() => input.current), target: { ...adapter.uploadTarget, surgeonId: activeSurgeonId }, reread: rereadPapers });
    } finally {
      setUploading(false);
    }
  };

  const removePaper = async (paper: MediaItem) => {
    if (await confirmAndDeletePaper(paper, deleteMedia)) setPapers((list) => list.filter((p) => p.id !== paper.id));
  };

  const fetchCitation = () =>
    void autofill.fetchCitation(cite, (result) => {
      editor.applyCitation(result);
      setCite('');
      setTab('refs');
    });

  const tabButton = (id: EvidenceTabId, label: string) => (
    <button type="button" role="tab" aria-selected={tab === id} style={{ ...S.tabItem, ...(tab === id ? S.tabItemActive : null) }} onClick={() => setTab(id)}>
      {label}
    </button>
  );

  const showForm = editor.open && (adapter.formOnEveryTab || tab === 'refs');

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }} data-evidence-view={key}>
      {viewer ? <DocumentViewerOverlay {...viewer} onClose={() => setViewer(null)} /> : null}
      <div style={S.backBar}>
        <button type="button" style={S.backBtn} onClick={onBack}>
          ← All Library
        </button>
        <div style={S.breadcrumb}>{adapter.breadcrumb}</div>
        <button type="button" style={S.pubmedBtn} title={adapter.pubmedTitle} onClick={() => void openExternalLink(pubmedSearchUrl(adapter.pubmedTerm))}>
          PubMed ↗
        </button>
      </div>
      <div style={S.actionBar}>
        <input ref={input} type="file" accept={PAPER_ACCEPT} hidden />
        <button type="button" style={{ ...S.primaryBtn, opacity: uploading ? 0.7 : 1 }} disabled={uploading || failed} onClick={() => void upload()}>
          {uploading ? 'Uploading…' : '↑ Upload Paper'}
        </button>
        <button
          type="button"
          style={S.secondaryBtn}
          disabled={failed}
          onClick={() => {
            editor.openNew();
            setTab('refs');
          }}
        >
          + Add Reference
        </button>
        <input
          type="text"
          style={S.citeInput}
          aria-label="Paste PubMed, DOI, or journal URL to auto-cite…"
          placeholder="Paste PubMed, DOI, or journal URL to auto-cite…"
          value={cite}
          onChange={(e) => setCite(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && fetchCitation()}
        />
        <button type="button" style={{ ...S.citeBtn, opacity: autofill.fetching ? 0.6 : 1 }} disabled={autofill.fetching || !cite.trim()} onClick={fetchCitation}>
          {autofill.fetching ? 'Fetching…' : 'Fetch Citation'}
        </button>
      </div>
      {autofill.message ? <div style={{ fontSize: 12, color: '#b45309', padding: '4px 20px' }}>{autofill.message}</div> : null}
      {failed ? (
        <div role="alert" style={{ fontSize: 13, color: '#b91c1c', padding: '8px 20px', background: '#fef2f2', borderBottom: '1px solid #fecaca' }}>
          {adapter.unreadable}
        </div>
      ) : null}
      <div style={S.tabBar} role="tablist">
        {tabButton('papers', `Papers (${papers.length})`)}
        {tabButton('refs', `References (${references.length})`)}
        {tabButton('notes', 'Notes')}
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '20px 24px' }}>
        {showForm ? (
          <ReferenceForm
            variant={adapter.formVariant}
            form={editor.form}
            editing={editor.editingIndex !== null}
            onChange={editor.setForm}
            onSubmit={() => void editor.submit()}
            onCancel={editor.cancel}
          />
        ) : null}
        {tab === 'papers' ? (
          papers.length === 0 ? (
            <div style={S.emptyCard}>
              <Paperclip size={32} aria-hidden />
              <div style={{ fontSize: 14, fontWeight: 600, margin: '8px 0 4px', color: 'var(--text-secondary)' }}>No papers uploaded yet</div>
              <div style={{ fontSize: 13 }}>Click &quot;Upload Paper&quot; above to add PDFs, Word docs, or other documents</div>
            </div>
          ) : (
            <div style={{ border: '1px solid var(--border)', borderRadius: 10, padding: 8, display: 'flex', flexDirection: 'column', gap: 8, maxHeight: 580, overflowY: 'auto' }}>
              {papers.map((p) => (
                <PaperRow
                  key={p.id}
                  paper={p}
                  previewOpen={previewId === p.id}
                  onTogglePreview={() => setPreviewId((id) => (id === p.id ? null : p.id))}
                  onOpenViewer={() => setViewer({ filePath: p.file_path, fileName: p.file_name, mediaId: p.id })}
                  onRemove={() => void removePaper(p)}
                />
              ))}
            </div>
          )
        ) : null}
        {tab === 'refs' ? (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
            {references.length === 0 && !editor.open ? (
              <div style={S.emptyCard}>
                <BookOpen size={32} aria-hidden />
                <div style={{ fontSize: 14, fontWeight: 600, margin: '8px 0 4px', color: 'var(--text-secondary)' }}>No references yet</div>
                <div style={{ fontSize: 13 }}>Paste a URL above to auto-cite, or click &quot;Add Reference&quot; to enter manually.</div>
              </div>
            ) : null}
            {references.map((ref, index) => (
              <ReferenceCard key={`${ref.id ?? 'x'}-${index}`} reference={ref} index={index} notesAs="html" actions={cardActions} />
            ))}
          </div>
        ) : null}
        {tab === 'notes' ? (
          <div>
            {adapter.notesHeading ? (
              <div style={{ fontSize: 11, fontWeight: 700, textTransform: 'uppercase', letterSpacing: '0.06em', color: 'var(--text-muted)', marginBottom: 8 }}>{adapter.notesHeading}</div>
            ) : null}
            <RichTextArea
              rows={adapter.notesHeading ? 12 : 14}
              value={notes}
              onChange={setNotes}
              placeholder={adapter.notesPlaceholder}
              style={adapter.notesHeading ? S.notesArea : { minHeight: 300, border: '1px solid var(--border)', borderRadius: 10, padding: 16, background: 'var(--bg-white)' }}
            />
          </div>
        ) : null}
      </div>
    </div>
  );
}
