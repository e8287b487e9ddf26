export { MediaGallery, type MediaGalleryProps } from './MediaGallery';
export { showUploadNotice, uploadWithNotice, type UploadWithNoticeOptions, type UploadWithNoticeResult } from './upload';
export { MediaPreviewOverlay, type MediaPreviewOverlayProps } from './MediaPreviewOverlay';
export {
  galleryDisplayName, galleryFileKind, galleryRows, galleryThumbWidth, planPlacementWrites, planRowFor, reorderedIds,
  type GalleryAccept, type GalleryFileKind,
} from './items';
export { pickGalleryFile, stageGalleryBlob, uploadGalleryItem, galleryFolder, type StagedGalleryFile } from './staging';
export { downloadGalleryFile } from './download';
