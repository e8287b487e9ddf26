/** The Overview's full-screen look at one picture; a click outside it closes. */
import { useEffect } from 'react';

export function ImagePreview({ src, alt = '', onClose }: { src: string; alt?: string; onClose: () => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="overview-preview-backdrop" role="dialog" aria-modal="true" aria-label="Picture preview" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <img className="overview-preview-img" src={src} alt={alt} />
      <button type="button" className="overview-preview-close" aria-label="Close" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
