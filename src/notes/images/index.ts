export { LocalImage, type LocalImageAttrs } from './localImage';
export { LocalImageView, MIN_IMAGE_WIDTH, pictureSource, resizedWidth } from './LocalImageView';
export { insertImageFile, pickAndInsertImage, IMAGE_EXTENSIONS, type AddMedia } from './insertImage';
