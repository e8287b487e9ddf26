/**
 * The body shared by the library's procedure view and its section page: the
 * bar with "← All Library" and the upload button, the uploaded videos and
 * the links with the add form.
 */
import type { MediaItem } from '../../db';
import { VIDEO_ACCEPT, type VideoLink } from '../records';
import { AddLinkForm } from './AddLinkForm';
import { videosLibraryStyles as S } from './styles';
import type { VideoUploadControl } from './upload';
import { LibraryVideoFileCard } from './VideoFileCard';
import { LibraryVideoLinkCard } from './VideoLinkRow';

export interface VideoCollectionProps {
  title: string;
  onBack: () => void;
  videos: readonly MediaItem[];
  /** The line under a file's name; without it the card shows the row's date. */
  metaOf?: (m: MediaItem) => string;
  links: readonly VideoLink[];
  upload: VideoUploadControl;
  onAddLink: (url: string, title: string) => Promise<unknown>;
  onDeleteLink: (link: VideoLink) => void;
  onDeleteVideo: (m: MediaItem) => void;
  /** One sentence when the stored links could not be read. */
  readFailure?: string;
}

export function VideoCollection(props: VideoCollectionProps) {
  const { title, onBack, videos, metaOf, links, onAddLink, onDeleteLink, onDeleteVideo, readFailure } = props;
  const { uploading, start, inputRef } = props.upload;
  return (
    <div style={S.page}>
      <div style={S.backBar}>
        <button type="button" style={S.backBtn} onClick={onBack}>
          ← All Library
        </button>
        <h2 style={{ ...S.barTitle, margin: 0 }}>{title}</h2>
        <div style={S.barEnd}>
          <span style={S.hint}>MP4, MOV, AVI, MKV</span>
          <input ref={inputRef} type="file" accept={VIDEO_ACCEPT} hidden data-testid="video-file-input" />
          <button type="button" className="video-upload-btn" style={S.uploadBtn} disabled={uploading} onClick={() => void start()}>
            {uploading ? 'Uploading…' : '+ Upload Video'}
          </button>
        </div>
      </div>
      <div style={S.scroll}>
        <section style={S.section} aria-label="Uploaded Videos">
          <div style={S.secTitle}>Uploaded Videos</div>
          {videos.length === 0 ? (
            <div style={S.emptyInline}>No video files uploaded yet.</div>
          ) : (
            <div style={S.videoBox}>
              {videos.map((m) => (
                <LibraryVideoFileCard key={m.id} m={m} meta={metaOf?.(m)} onDelete={() => onDeleteVideo(m)} />
              ))}
            </div>
          )}
        </section>
        <section style={S.section} aria-label="Video Links">
          <div style={S.secTitle}>Video Links</div>
          {readFailure ? (
            <div style={S.readFailure} role="alert">
              {readFailure}
            </div>
          ) : null}
          <AddLinkForm onAdd={onAddLink} />
          {links.length === 0 ? (
            <div style={S.emptyInline}>No video links added yet.</div>
          ) : (
            <div style={S.list}>
              {links.map((link) => (
                <LibraryVideoLinkCard key={link.id} link={link} onDelete={() => onDeleteLink(link)} />
              ))}
            </div>
          )}
        </section>
      </div>
    </div>
  );
}
