/**
 * One video link: its icon, its title (or address) opening the link
 * outside, Play for a YouTube link (a native window in the shell, an
 * embedded player in a browser), "↗", Edit and "×". The row saves nothing:
 * it hands the edited or removed link to its owner. Without `onSave` it
 * offers no Edit (the library's link card).
 */
import { CirclePlay, Link2, Pencil } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { openExternalLink } from '../../lib/links';
import { hasNativeBridge } from '../../platform/bridge';
import { confirmDialog } from '../../platform/files';
import { linkLabel, type VideoLink } from '../records';
import { openVideoWindow } from './videoWindow';
import { youtubeEmbedAddress, youtubeVideoId } from './youtube';
import { useVideoRowRules, videosLibraryStyles as S } from './styles';
import './videos.css';

export const PLAYER_ALLOW = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture';

export interface VideoLinkRowProps {
  link: VideoLink;
  onDelete: () => void;
  /** The link with the trimmed title and url of the form; every other member kept. */
  onSave?: (link: VideoLink) => void;
}

/** The trimmed address when it is an absolute URL, else null. */
function absoluteUrl(text: string): string | null {
  const value = text.trim();
  if (!value) return null;
  try {
    new URL(value);
    return value;
  } catch {
    return null;
  }
}

export function YoutubeFrame({ videoId, title }: { videoId: string; title: string }) {
  return (
    <div style={S.frameBox} data-testid="video-frame-box">
      <iframe
        style={S.frame}
        src={youtubeEmbedAddress(videoId)}
        title={title || 'Video'}
        frameBorder="0"
        allow={PLAYER_ALLOW}
        allowFullScreen
      />
    </div>
  );
}

interface EditFormProps {
  link: VideoLink;
  onSave: (link: VideoLink) => void;
  onClose: () => void;
}

function EditForm({ link, onSave, onClose }: EditFormProps) {
  const [title, setTitle] = useState(link.title ?? '');
  const [url, setUrl] = useState(link.url ?? '');
  const save = () => {
    const address = absoluteUrl(url);
    // A blank or relative address is refused without a word; the form stays.
    if (!address) return;
    onSave({ ...link, title: title.trim(), url: address });
    onClose();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };
  return (
    <div style={S.editForm}>
      <input
        autoFocus
        style={S.editInput}
        value={title}
        placeholder="Title (optional)"
        aria-label="Link title"
        onChange={(e) => setTitle(e.target.value)}
      />
      <input style={S.editInput} value={url} placeholder="URL" aria-label="Link URL" onChange={(e) => setUrl(e.target.value)} onKeyDown={onKey} />
      <div style={S.editActions}>
        <button type="button" style={S.stopBtn} onClick={onClose}>
          Cancel
        </button>
        <button type="button" style={S.playBtn} onClick={save}>
          Save
        </button>
      </div>
    </div>
  );
}

export function VideoLinkRow({ link, onDelete, onSave }: VideoLinkRowProps) {
  const [editing, setEditing] = useState(false);
  // Browser only; it survives the edit form.
  const [playing, setPlaying] = useState(false);
  const url = link.url ?? '';
  const title = link.title ?? '';
  const videoId = youtubeVideoId(url);
  const label = linkLabel(link);

  const play = () => {
    if (!hasNativeBridge()) setPlaying((p) => !p);
    // A player window shows only the video host's embedded player; any other
    // address goes to the system's browser, never into a window of the app.
    else if (videoId) void openVideoWindow(youtubeEmbedAddress(encodeURIComponent(videoId)), title);
    else void openExternalLink(url);
  };
  const remove = async () => {
    if (await confirmDialog(`Delete video link "${label}"?`, { action: 'Delete' })) onDelete();
  };
  const showPlayer = playing && videoId !== null && !hasNativeBridge();
  useVideoRowRules();

  return (
    <div className="video-card video-link-row" data-testid="video-link-row">
      {editing && onSave ? (
        <EditForm link={link} onSave={onSave} onClose={() => setEditing(false)} />
      ) : (
        <div className="video-card-top">
          {videoId ? (
            <CirclePlay size={22} color="var(--accent)" aria-label="YouTube video" className="video-card-icon" />
          ) : (
            <Link2 size={22} color="var(--text-muted)" aria-label="Video link" className="video-card-icon" />
          )}
          <div className="video-card-info">
            <button type="button" className="video-link-title" title={url} onClick={() => void openExternalLink(url)}>
              {label}
            </button>
            {title ? <div className="video-link-url">{url}</div> : null}
          </div>
          <div className="video-card-actions">
            {videoId ? (
              <button type="button" className={showPlayer ? 'video-card-stop' : 'video-card-play'} onClick={play}>
                {showPlayer ? '■ Close' : '▶ Play'}
              </button>
            ) : null}
            <button type="button" className="video-card-open" title="Open in browser" aria-label="Open in browser" onClick={() => void openExternalLink(url)}>
              ↗
            </button>
            {onSave ? (
              <button type="button" className="video-card-edit" title="Edit" aria-label="Edit" onClick={() => setEditing(true)}>
                <Pencil size={12} />
              </button>
            ) : null}
            <button type="button" className="video-card-delete" title="Remove" aria-label="Remove" onClick={() => void remove()}>
              ×
            </button>
          </div>
        </div>
      )}
      {showPlayer && !editing ? <YoutubeFrame videoId={videoId} title={title} /> : null}
    </div>
  );
}

/** The library's link card: the same row without editing. */
export function LibraryVideoLinkCard({ link, onDelete }: { link: VideoLink; onDelete: () => void }) {
  return <VideoLinkRow link={link} onDelete={onDelete} />;
}
