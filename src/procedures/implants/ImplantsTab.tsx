/** The "Implants" tab: the surgeon's implants and sizes, technique guides with a preview, and implant pictures. */
import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { File as FileIcon, FileImage, FileText, Pencil, Upload } from 'lucide-react';
import type { Implant, MediaItem } from '../../db/types';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { hasNativeBridge } from '../../platform/bridge';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { RowEditLock } from '../sections/RowEditLock';
import { SectionCard } from '../../ui/SectionCard';
import { lockFieldFor } from '../sections/lockFields';
import {
  browserGuide,
  downloadGuide,
  GUIDE_ACCEPT,
  GUIDE_CONTEXT,
  guideDisplayName,
  guideKind,
  guideNameOpensPreview,
  guidePictureSource,
  guidesOf,
  pickShellGuide,
  type PickedGuide,
} from './guides';
import './implants.css';

interface Draft {
  implant_name: string;
  size: string;
  detail: string;
}

const draftOf = (i: Implant): Draft => ({ implant_name: i.implant_name ?? '', size: i.size ?? '', detail: i.detail ?? '' });

function ImplantRow({ implant, editing, onEdit, onDone }: { implant: Implant; editing: boolean; onEdit: () => void; onDone: () => void }) {
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const updateImplant = useStore((s) => s.updateImplant);
  const deleteImplant = useStore((s) => s.deleteImplant);
  const [draft, setDraft] = useState<Draft>(() => draftOf(implant));
  const finished = useRef(false);
  useEffect(() => {
    if (editing) {
      finished.current = false;
      setDraft(draftOf(implant));
    }
    // Only a new edit takes the stored texts again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);

  const finish = (save: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (save && draft.implant_name.trim()) void updateImplant(implant.id, { ...draft });
    onDone();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finish(false);
    }
  };
  // Focus moving to another input of the same row is not leaving the row.
  const onBlur = (e: FocusEvent<HTMLTableRowElement>) => {
    if (editing && !e.currentTarget.contains(e.relatedTarget as Node | null)) finish(true);
  };
  const remove = async () => {
    if (await confirmDialog(`Delete implant "${implant.implant_name}"?`, { action: 'Delete' })) void deleteImplant(implant.id);
  };
  const input = (key: keyof Draft, placeholder: string, first = false) => (
    <input
      value={draft[key]}
      placeholder={placeholder}
      aria-label={placeholder}
      autoFocus={first}
      onChange={(e) => setDraft((d) => ({ ...d, [key]: e.target.value }))}
      onKeyDown={onKey}
    />
  );

  return (
    <tr className={editing ? 'editing' : ''} onBlur={onBlur} data-testid="implant-row">
      {editing ? (
        <>
          <td>{input('implant_name', 'Implant name', true)}</td>
          <td>{input('size', 'size')}</td>
          <td>{input('detail', 'detail')}</td>
        </>
      ) : (
        <>
          <td className="implant-name">{implant.implant_name}</td>
          <td>{implant.size}</td>
          <td>{implant.detail}</td>
        </>
      )}
      <td className="implant-actions">
        {editing ? (
          <>
            <button type="button" className="step-save" title="Save" onClick={() => finish(true)}>
              ✓
            </button>
            <button type="button" title="Cancel" onClick={() => finish(false)}>
              ✕
            </button>
          </>
        ) : null}
        <RowEditLock entityId={procId} field={lockFieldFor({ kind: 'implant', id: implant.id }, surgeonId)} active={editing}>
          {editing ? null : (
            <>
              <button type="button" className="icon-button" title="Edit" aria-label="Edit" onClick={onEdit}>
                <Pencil size={14} aria-hidden="true" />
              </button>
              <button type="button" className="remove-x" title="Delete" aria-label="Delete" onClick={() => void remove()}>
                ×
              </button>
            </>
          )}
        </RowEditLock>
      </td>
    </tr>
  );
}

function AddImplant() {
  const addImplant = useStore((s) => s.addImplant);
  const [draft, setDraft] = useState<Draft>({ implant_name: '', size: '', detail: '' });
  const add = () => {
    if (!draft.implant_name.trim()) return;
    void addImplant({ ...draft });
    setDraft({ implant_name: '', size: '', detail: '' });
  };
  const field = (key: keyof Draft, placeholder: string) => (
    <input
      className={`implant-add-${key}`}
      value={draft[key]}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => setDraft((d) => ({ ...d, [key]: e.target.value }))}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          add();
        }
      }}
    />
  );
  return (
    <div className="implant-add">
      {field('implant_name', 'Implant name...')}
      {field('size', 'Size...')}
      {field('detail', 'Detail...')}
      <button type="button" className="btn" onClick={add}>
        + Add Implant
      </button>
    </div>
  );
}

export function GuideKindIcon({ fileName, size = 16 }: { fileName: string | null | undefined; size?: number }) {
  const kind = guideKind(fileName);
  if (kind === 'pdf') return <FileText size={size} className="guide-icon pdf" aria-label="PDF" />;
  if (kind === 'word') return <FileText size={size} className="guide-icon word" aria-label="Word document" />;
  return <FileImage size={size} className="guide-icon" aria-label="Picture" />;
}

function GuidePicture({ row, alt }: { row: MediaItem; alt: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    guidePictureSource(row)
      .catch(() => null)
      .then((url) => current && setSrc(url));
    return () => {
      current = false;
    };
  }, [row]);
  return src ? <img className="guide-preview-picture" src={src} alt={alt} /> : null;
}

export function GuidePreview({ row, onClose }: { row: MediaItem; onClose: () => void }) {
  const name = guideDisplayName(row.file_name);
  const kind = guideKind(row.file_name);
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="guide-preview-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className={`guide-preview${kind === 'pdf' || kind === 'word' ? ' document' : ''}`} role="dialog" aria-modal="true" aria-label={name || 'Preview'}>
        <div className="guide-preview-head">
          <strong className="guide-preview-name">{name}</strong>
          <button type="button" className="btn btn-sm" onClick={() => void downloadGuide(row)}>
            ⬇ Download
          </button>
          <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="guide-preview-body" data-kind={kind}>
          {kind === 'image' ? <GuidePicture row={row} alt={name} /> : null}
          {kind === 'pdf' ? <PdfViewer filePath={row.file_path} mediaId={row.id} /> : null}
          {kind === 'word' ? <WordDocumentViewer filePath={row.file_path} mediaId={row.id} fileName={row.file_name} /> : null}
          {kind === 'other' ? (
            <div className="guide-preview-other">
              <FileIcon size={48} aria-hidden="true" />
              <p>Preview not available</p>
              <button type="button" className="btn" onClick={() => void downloadGuide(row)}>
                ⬇ Download to Open
              </button>
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}

function TechniqueGuides() {
  const media = useStore((s) => s.media);
  const procId = useStore((s) => s.selectedProcId);
  const addMedia = useStore((s) => s.addMedia);
  const deleteMedia = useStore((s) => s.deleteMedia);
  const [picking, setPicking] = useState(false);
  const [preview, setPreview] = useState<MediaItem | null>(null);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const guides = guidesOf(media, procId);

  const take = async (pick: () => Promise<PickedGuide | null>) => {
    setPicking(true);
    try {
      const picked = await pick();
      if (picked) await addMedia({ filePath: picked.filePath, fileName: picked.fileName, context: GUIDE_CONTEXT });
    } catch (e) {
      console.warn('[Selvane] technique guide upload failed:', e instanceof Error ? e.message : String(e));
    } finally {
      setPicking(false);
    }
  };
  const start = () => {
    if (picking) return;
    if (hasNativeBridge()) void take(pickShellGuide);
    else fileInput.current?.click();
  };
  const remove = async (row: MediaItem) => {
    if (await confirmDialog(`Delete "${guideDisplayName(row.file_name)}"?`, { action: 'Delete' })) await deleteMedia(row.id);
  };

  return (
    <div className="technique-guides">
      <button type="button" className="btn" onClick={start} disabled={picking || !procId}>
        {picking ? '…' : (
          <>
            <Upload size={14} aria-hidden="true" /> Upload Technique Guide
          </>
        )}
      </button>
      <input
        ref={fileInput}
        type="file"
        accept={GUIDE_ACCEPT}
        hidden
        data-testid="guide-upload-input"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) void take(() => browserGuide(file));
        }}
      />
      {guides.length > 0 ? (
        <>
          <h4 className="technique-guides-heading">Technique Guides</h4>
          <ul className="guide-list">
            {guides.map((g) => {
              const name = guideDisplayName(g.file_name);
              return (
                <li key={g.id} className="guide-line" data-testid="guide">
                  <GuideKindIcon fileName={g.file_name} />
                  {guideNameOpensPreview(g) ? (
                    <button type="button" className="guide-name link" title="Click to preview and annotate" onClick={() => setPreview(g)}>
                      {name}
                    </button>
                  ) : (
                    <span className="guide-name">{name}</span>
                  )}
                  <button type="button" className="btn btn-sm" title="Preview" onClick={() => setPreview(g)}>
                    ↗ Preview
                  </button>
                  <button type="button" className="remove-x" title="Remove" aria-label={`Remove ${name}`} onClick={() => void remove(g)}>
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        </>
      ) : null}
      {preview ? <GuidePreview row={preview} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}

export function ImplantsTab() {
  const implants = useStore((s) => s.implants);
  const [editingId, setEditingId] = useState<number | null>(null);
  return (
    <div className="implants-tab">
      <SectionCard title="Implants & Sizes" badge="SURGEON PREFERENCE" badgeType="override">
        {implants.length > 0 ? (
          <table className="implant-table">
            <thead>
              <tr>
                <th>Implant</th>
                <th>Size</th>
                <th>Detail</th>
                <th aria-label="Actions" />
              </tr>
            </thead>
            <tbody>
              {implants.map((i) => (
                <ImplantRow key={i.id} implant={i} editing={editingId === i.id} onEdit={() => setEditingId(i.id)} onDone={() => setEditingId(null)} />
              ))}
            </tbody>
          </table>
        ) : null}
        <AddImplant />
        <TechniqueGuides />
        <MediaGallery context="implant" label="Implant Images" accept="image" />
      </SectionCard>
    </div>
  );
}
