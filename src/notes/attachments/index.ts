export { attachNoteFile, attachmentList, openWithSystem, resolveAttachmentUrl, ATTACHMENT_EXTENSIONS, type NoteAttachment } from './attach';
export { AttachmentBar, saveAttachmentCopy } from './AttachmentBar';
export { KindIcon } from './KindIcon';
export { AttachmentPreview } from './AttachmentPreview';
