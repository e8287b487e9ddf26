export { MediaGallery, type MediaGalleryProps } from './MediaGallery';
export { showUploadNotice, uploadWithNotice, type UploadWithNoticeOptions, type UploadWithNoticeResult } from './upload';
