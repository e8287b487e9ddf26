/** The screen of the main pane, chosen by the store's `activeNav`. */
import { lazy, Suspense, type ReactNode } from 'react';
import { useStore } from '../../store';
import { ViewPlaceholder } from './ViewPlaceholder';
import { ProcedurePage } from '../../procedures/page/ProcedurePage';
import { ProcedureList } from '../../procedures/list/ProcedureList';
import { FavoritesPage } from '../../procedures/list/FavoritesPage';
import { SurgeonsPage } from '../../procedures/surgeons/SurgeonsPage';
import { SettingsPage } from '../settings/SettingsPage';
import { EvidenceLibraryPage } from '../../research/evidence/EvidenceLibraryPage';
import { VideosLibraryPage } from '../../research/videos/VideosLibraryPage';
import { TemplatesPage } from '../../transfer/templates/TemplatesPage';

const NotesView = lazy(() => import('../../notes/NotesView'));

const padded = (screen: ReactNode) => <div className="content-pane">{screen}</div>;

function ProcedureScreen({ procId }: { procId: string | null }) {
  if (procId) return <ProcedurePage />;
  return padded(<ProcedureList />);
}

export function MainScreen() {
  const activeNav = useStore((s) => s.activeNav);
  const selectedProcId = useStore((s) => s.selectedProcId);
  switch (activeNav) {
    case 'settings':
      return padded(<SettingsPage />);
    case 'files':
      return padded(<TemplatesPage />);
    case 'links':
      return padded(<ViewPlaceholder view="Links" />);
    case 'notes':
      return (
        <div className="content-pane flush">
          <Suspense fallback={<div className="empty-state">Loading Notes…</div>}>
            <NotesView />
          </Suspense>
        </div>
      );
    case 'surgeons':
      return padded(
        <div data-view="Surgeons">
          <SurgeonsPage />
        </div>,
      );
    case 'videos':
      return (
        <div className="content-pane flush">
          <VideosLibraryPage />
        </div>
      );
    case 'evidence':
      return (
        <div className="content-pane flush" data-view="Evidence">
          <EvidenceLibraryPage />
        </div>
      );
    case 'favorites':
      if (!selectedProcId) return padded(<FavoritesPage />);
      return <ProcedureScreen procId={selectedProcId} />;
    default:
      return <ProcedureScreen procId={selectedProcId} />;
  }
}
