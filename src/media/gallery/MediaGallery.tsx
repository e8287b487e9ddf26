/**
 * The media strip of one context of the open procedure. This first version
 * draws the header only; the full gallery replaces this module without
 * changing its props.
 */
export interface MediaGalleryProps {
  context?: string;
  label?: string;
  accept?: 'image' | 'document';
}

export function MediaGallery({ label = 'Images' }: MediaGalleryProps) {
  return (
    <section className="media-gallery" aria-label={label}>
      <div className="media-gallery-header">{label}</div>
    </section>
  );
}

export default MediaGallery;
