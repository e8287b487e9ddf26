/**
 * A reference card whose notes are a member's shared rich text (`html`), on
 * the test build's host page, in a card of its own size.
 */
import type { HostProps } from '../../testing/host/main';
import { ReferenceCard } from './ReferenceCard';

const noActions = { edit: () => undefined, remove: () => undefined };

export default function SharedTextHost({ params }: HostProps) {
  const reference = { title: 'Shared protocol', authors: '', journal: '', year: '', url: '', level: '', notes: params.get('html') ?? '' };
  return (
    <main style={{ padding: 20, width: 600 }} data-shared-card="">
      <ReferenceCard reference={reference} index={0} notesAs="html" actions={noActions} />
    </main>
  );
}
