/**
 * One custom video section of the library: its videos (newest first, with
 * their date) and links. The name is changed on the home and in the sidebar,
 * not here. The add form keeps its texts across a switch of section.
 */
import type { CustomSection, MediaItem } from '../../db';
import { confirmDeleteVideo } from './confirm';
import { LINKS_UNREADABLE_SENTENCE, useCollection } from './useCollection';
import { reportWriteFailure } from '../evidence/failures';
import { addLinkChange, removeLinkChange } from './useLinkSaver';
import { useVideoUpload } from './upload';
import { VideoCollection } from './VideoCollection';

export interface CustomVideoSectionPageProps {
  section: CustomSection;
  onBack: () => void;
  activeSurgeonId: string | null;
}

export function CustomVideoSectionPage({ section, onBack, activeSurgeonId }: CustomVideoSectionPageProps) {
  const sectionId = section.id;
  const collection = useCollection({ sectionId });
  const upload = useVideoUpload(() => ({ sectionId, surgeonId: activeSurgeonId }), collection.rereadVideos);
  return (
    <VideoCollection
      title={section.name}
      onBack={onBack}
      videos={collection.videos}
      links={collection.links}
      upload={upload}
      onAddLink={(url, title) => collection.write(addLinkChange(url, title))}
      onDeleteLink={(link) => void collection.write(removeLinkChange(link)).catch(reportWriteFailure)}
      onDeleteVideo={(m: MediaItem) => void confirmDeleteVideo(m, collection.dropVideo)}
      readFailure={collection.linksUnreadable ? LINKS_UNREADABLE_SENTENCE : undefined}
    />
  );
}
