/**
 * The media-upload module: the per-file size limit, the upload of a media
 * row, the retries of pending uploads and surgeon photos, and a video row's
 * playable address. The work lives in ./media (beside the cloud ids and the
 * display helpers) and ./storage; this is the module's public face.
 */
export { checkUploadSize, MAX_UPLOAD_BYTES, type UploadSizeCheck } from './storage';
export {
  recordUploadedMedia,
  resolveVideoSrc,
  retryPendingMediaUploads,
  retryPendingSurgeonPhotoUploads,
  uploadMediaBytes,
  uploadMediaRow,
  type MediaMetaWriter,
  type RetryOptions,
  type UploadMediaOptions,
} from './media';
