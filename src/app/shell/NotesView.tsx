/** The notes view, loaded on first use (its editor is large). */
import { ViewPlaceholder } from './ViewPlaceholder';

export default function NotesView() {
  return <ViewPlaceholder view="Notes" />;
}
