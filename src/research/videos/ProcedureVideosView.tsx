/** The library's view of one procedure: every surgeon's videos, oldest first, and the procedure's links. */
import type { MediaItem } from '../../db';
import { useStore } from '../../store';
import { confirmDeleteVideo } from './confirm';
import { reportWriteFailure } from '../evidence/failures';
import { addLinkChange, removeLinkChange } from './useLinkSaver';
import { useVideoUpload } from './upload';
import { uploadedByLine } from './VideoFileCard';
import { VideoCollection } from './VideoCollection';
import { LINKS_UNREADABLE_SENTENCE, useCollection } from './useCollection';
import { videosLibraryStyles as S } from './styles';

export function ProcedureVideosView({ procId, onBack }: { procId: string; onBack: () => void }) {
  const name = useStore((s) => s.procedures.find((p) => p.id === procId)?.name) ?? 'Videos';
  const surgeons = useStore((s) => s.surgeons);
  const collection = useCollection({ procId, road: 'library' });
  const upload = useVideoUpload(() => ({ procId, surgeonId: useStore.getState().activeSurgeonId }), collection.rereadVideos);
  const deleteVideo = (m: MediaItem) => void confirmDeleteVideo(m, collection.dropVideo);

  if (collection.loading) return <div style={S.loading}>Loading videos…</div>;
  return (
    <VideoCollection
      title={name}
      onBack={onBack}
      videos={collection.videos}
      metaOf={(m) => uploadedByLine(m, surgeons)}
      links={collection.links}
      upload={upload}
      onAddLink={(url, title) => collection.write(addLinkChange(url, title))}
      onDeleteLink={(link) => void collection.write(removeLinkChange(link)).catch(reportWriteFailure)}
      onDeleteVideo={deleteVideo}
      readFailure={collection.linksUnreadable ? LINKS_UNREADABLE_SENTENCE : undefined}
    />
  );
}
