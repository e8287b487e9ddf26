/**
 * An uploaded video: its name, a meta line, Play/Close and "×", with the
 * player under its top line. `VideoFileCard` is driven by its owner (the
 * procedure tab keeps one player open at a time); `LibraryVideoFileCard`
 * holds its own state, so several library cards can play at once.
 */
import { Video } from 'lucide-react';
import { useRef, useState } from 'react';
import { resolveVideoSrc } from '../../lib/media';
import { confirmDialog } from '../../platform/files';
import type { MediaItem, Surgeon } from '../../db';
import { useVideoRowRules, videosLibraryStyles as S } from './styles';

/** The calendar date of a vault time text ("YYYY-MM-DD …"), in the user's locale form; "" without one. */
export function storedDate(createdAt: string | null | undefined): string {
  const found = typeof createdAt === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(createdAt) : null;
  if (!found) return '';
  return new Date(Number(found[1]), Number(found[2]) - 1, Number(found[3])).toLocaleDateString();
}

/** "Uploaded by <surgeon or Unknown>", with " · <date>" when the row has one. */
export function uploadedByLine(m: Pick<MediaItem, 'surgeon_id' | 'created_at'>, surgeons: readonly Pick<Surgeon, 'id' | 'name'>[]): string {
  const name = surgeons.find((s) => s.id === m.surgeon_id)?.name || 'Unknown';
  const date = storedDate(m.created_at);
  return `Uploaded by ${name}${date ? ` · ${date}` : ''}`;
}

export const deleteVideoMessage = (fileName: string | null | undefined) => `Delete video "${fileName || 'this file'}"?`;

export interface VideoFileCardProps {
  m: MediaItem;
  meta: string;
  playing: boolean;
  src: string;
  onPlay: () => void;
  onClose: () => void;
  onDelete: () => void;
}

export function VideoFileCard({ m, meta, playing, src, onPlay, onClose, onDelete }: VideoFileCardProps) {
  const remove = async () => {
    if (await confirmDialog(deleteVideoMessage(m.file_name), { action: 'Delete' })) onDelete();
  };
  useVideoRowRules();
  return (
    <div className="video-card" data-testid="video-file-card">
      <div className="video-card-top">
        <Video size={26} color="var(--accent)" aria-hidden="true" className="video-card-icon" />
        <div className="video-card-info">
          <div className="video-card-name" title={m.file_name ?? ''} data-testid="video-file-name">
            {m.file_name}
          </div>
          {meta ? <div className="video-card-meta">{meta}</div> : null}
        </div>
        <div className="video-card-actions">
          <button type="button" className={playing ? 'video-card-stop' : 'video-card-play'} onClick={playing ? onClose : onPlay}>
            {playing ? '■ Close' : '▶ Play'}
          </button>
          <button type="button" className="video-card-delete" title="Remove" aria-label="Remove" onClick={() => void remove()}>
            ×
          </button>
        </div>
      </div>
      {playing && src ? (
        <video style={S.player} src={src} controls autoPlay aria-label={`Player: ${m.file_name ?? 'video'}`} onContextMenu={(e) => e.preventDefault()} />
      ) : null}
    </div>
  );
}

export interface LibraryVideoFileCardProps {
  m: MediaItem;
  onDelete: () => void;
  meta?: string;
}

export function LibraryVideoFileCard({ m, onDelete, meta }: LibraryVideoFileCardProps) {
  const [playing, setPlaying] = useState(false);
  const [src, setSrc] = useState('');
  // A Close pressed while the address was still being made wins over it.
  const attempt = useRef(0);
  const play = async () => {
    const mine = ++attempt.current;
    const resolved = await resolveVideoSrc(m);
    if (attempt.current !== mine) return;
    setSrc(resolved);
    setPlaying(true);
  };
  const close = () => {
    attempt.current++;
    setPlaying(false);
    setSrc('');
  };
  return (
    <VideoFileCard
      m={m}
      meta={meta ?? storedDate(m.created_at)}
      playing={playing}
      src={src}
      onPlay={() => void play()}
      onClose={close}
      onDelete={onDelete}
    />
  );
}
