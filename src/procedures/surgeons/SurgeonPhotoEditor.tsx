/**
 * The small dialog that gives a surgeon a new photo: pasted anywhere in the
 * window while it is open, dropped on its zone, or browsed for. The picture
 * is only written to disk on "Save Photo".
 */
import { useEffect, useRef, useState, type CSSProperties, type DragEvent } from 'react';
import type { Surgeon } from '../../db/types';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { browseSurgeonPhoto, storeSurgeonPhotoBlob } from './surgeonPhotoFiles';

export interface SurgeonPhotoEditorProps {
  surgeon: Pick<Surgeon, 'id' | 'name' | 'photo_path'>;
  onClose: () => void;
  onSave: (path: string) => Promise<void> | void;
}

function firstImage(files: Iterable<File | null>): File | null {
  for (const f of files) if (f && f.type.startsWith('image/')) return f;
  return null;
}

const button: CSSProperties = {
  fontSize: 13,
  padding: '6px 12px',
  borderRadius: 6,
  border: '1px solid #d1d5db',
  background: '#ffffff',
  color: '#111827',
  cursor: 'pointer',
};

export function SurgeonPhotoEditor({ surgeon, onClose, onSave }: SurgeonPhotoEditorProps) {
  const current = surgeon.photo_path || null;
  const [preview, setPreview] = useState<string | null>(current);
  const [pending, setPending] = useState<File | null>(null);
  const [picked, setPicked] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [resolved, setResolved] = useState<{ source: string; url: string | null } | null>(null);
  // The object URL made for the pending picture's preview, revoked once it is replaced.
  const pendingUrl = useRef<string | null>(null);

  const takePicture = (file: File) => {
    if (pendingUrl.current) URL.revokeObjectURL(pendingUrl.current);
    const url = URL.createObjectURL(file);
    pendingUrl.current = url;
    setPending(file);
    setPicked(null);
    setPreview(url);
  };
  const takeRef = useRef(takePicture);
  useEffect(() => {
    takeRef.current = takePicture;
  });

  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      const items = [...(e.clipboardData?.items ?? [])];
      const item = items.find((i) => i.kind === 'file' && i.type.startsWith('image/'));
      const file = item?.getAsFile();
      if (!file) return;
      e.preventDefault();
      takeRef.current(file);
    };
    window.addEventListener('paste', onPaste);
    return () => {
      window.removeEventListener('paste', onPaste);
      if (pendingUrl.current) URL.revokeObjectURL(pendingUrl.current);
    };
  }, []);

  // A local file shows through an object URL of its bytes; URLs show as they are.
  useEffect(() => {
    if (!preview || isDirectUrl(preview)) return;
    let made: string | null = null;
    let live = true;
    void readLocalFileAsBlobUrl(preview).then((url) => {
      if (url && url !== preview) made = url;
      if (live) setResolved({ source: preview, url });
      else if (made) URL.revokeObjectURL(made);
    });
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [preview]);

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
    const file = firstImage([...(e.dataTransfer?.files ?? [])]);
    if (file) takePicture(file);
  };

  const browse = async () => {
    const path = await browseSurgeonPhoto();
    if (!path) return;
    if (pendingUrl.current) URL.revokeObjectURL(pendingUrl.current);
    pendingUrl.current = null;
    setPending(null);
    setPicked(path);
    setPreview(path);
  };

  const clear = () => {
    setPreview(null);
    setPending(null);
    setPicked(null);
  };

  const save = async () => {
    setSaving(true);
    try {
      const path = picked ?? (pending ? await storeSurgeonPhotoBlob(pending) : null);
      if (path) await onSave(path);
    } catch (e) {
      console.error('[SurgeonPhoto] saving the photo failed:', e instanceof Error ? e.message : String(e));
    } finally {
      setSaving(false);
      onClose();
    }
  };

  const shown = !preview ? null : isDirectUrl(preview) ? preview : resolved?.source === preview ? resolved.url : null;
  const hasNew = pending !== null || picked !== null;
  const canSave = !saving && (hasNew || preview !== null);
  const strong = hasNew || (preview !== null && preview === current);

  return (
    <div
      style={{ position: 'fixed', inset: 0, background: 'rgba(15, 23, 42, 0.35)', display: 'flex', alignItems: 'center', justifyContent: 'center', zIndex: 1100 }}
    >
      <div
        role="dialog"
        aria-label="Surgeon Photo"
        style={{ width: 380, maxWidth: 'calc(100vw - 32px)', background: '#ffffff', borderRadius: 10, boxShadow: '0 16px 40px rgba(15, 23, 42, 0.25)', padding: 18, boxSizing: 'border-box', color: '#111827' }}
      >
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', marginBottom: 12 }}>
          <h2 style={{ fontSize: 15, fontWeight: 700, margin: 0 }}>Surgeon Photo</h2>
          <button type="button" aria-label="Close" onClick={onClose} style={{ border: 'none', background: 'none', fontSize: 15, cursor: 'pointer', color: '#6b7280' }}>
            ✕
          </button>
        </div>
        <div
          data-testid="photo-drop-zone"
          onDragOver={(e) => {
            e.preventDefault();
            setDragOver(true);
          }}
          onDragLeave={() => setDragOver(false)}
          onDrop={onDrop}
          style={{
            height: 220,
            borderRadius: 8,
            border: `2px dashed ${dragOver ? '#2563eb' : '#d1d5db'}`,
            background: dragOver ? '#eff6ff' : '#f9fafb',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            overflow: 'hidden',
            textAlign: 'center',
            fontSize: 13,
            color: '#6b7280',
            lineHeight: 1.5,
          }}
        >
          {preview ? (
            shown && <img src={shown} alt="Preview" style={{ maxWidth: '100%', maxHeight: '100%', objectFit: 'contain' }} />
          ) : (
            <span>
              Drop an image here, paste with <b>Ctrl+V</b>,<br />
              or browse below
            </span>
          )}
        </div>
        <div style={{ display: 'flex', gap: 8, marginTop: 12 }}>
          <button type="button" style={button} onClick={() => void browse()}>
            Browse…
          </button>
          {preview && (
            <button type="button" style={button} onClick={clear}>
              Clear
            </button>
          )}
          <span style={{ flex: 1 }} />
          <button type="button" style={button} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            disabled={!canSave}
            onClick={() => void save()}
            style={{
              ...button,
              background: '#2563eb',
              borderColor: '#2563eb',
              color: '#ffffff',
              opacity: canSave && strong ? 1 : 0.5,
              cursor: canSave ? 'pointer' : 'default',
            }}
          >
            {saving ? 'Saving…' : 'Save Photo'}
          </button>
        </div>
        <p style={{ fontSize: 11, color: '#9ca3af', margin: '10px 0 0' }}>
          Paste an image with Ctrl+V, drag &amp; drop, or use Browse
        </p>
      </div>
    </div>
  );
}
