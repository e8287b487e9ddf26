/** The body under the top bar while a procedure is open: the operating surgeon, the tab bar and the active tab. */
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { AvatarPlaceholder } from '../../ui/AvatarPlaceholder';
import { MediaImage } from '../../media/MediaImage';
import { allowedSurgeons, PROCEDURE_TABS, useStore, type ProcedureTab } from '../../store';
import { OrChecklist, PROCEDURE_TAB_LABELS, TAB_BODIES } from './tabBodies';
import { surgeonIdsWithAnyContent } from './surgeonsWithContent';
import './page.css';
import '../or/register';

const describe = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The surgeons marked " *"; re-read when the open procedure changes, left as they were when a read fails. */
function useSurgeonsWithContent(procId: string | null): ReadonlySet<string> {
  const [ids, setIds] = useState<ReadonlySet<string>>(NOBODY);
  useEffect(() => {
    if (!procId) return;
    let live = true;
    surgeonIdsWithAnyContent(procId).then(
      (found) => live && setIds(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [procId]);
  return procId ? ids : NOBODY;
}
const NOBODY: ReadonlySet<string> = new Set();

function SurgeonRow({ subspecialtyId, procId }: { subspecialtyId: string; procId: string }) {
  const surgeons = useStore((s) => s.surgeons);
  const activeSurgeonId = useStore((s) => s.activeSurgeonId);
  const allowed = useMemo(() => allowedSurgeons(surgeons, subspecialtyId), [surgeons, subspecialtyId]);
  const active = surgeons.find((s) => s.id === activeSurgeonId) ?? null;
  const withContent = useSurgeonsWithContent(procId);
  const photo = <AvatarPlaceholder size={54} />;
  return (
    <div className="surgeon-row">
      <button
        type="button"
        className="back-button"
        onClick={() => void useStore.getState().setSelectedProc(null).catch((e: unknown) => console.error('[Selvane] setSelectedProc failed:', describe(e)))}
      >
        ← Procedures
      </button>
      <span className="surgeon-row-divider" aria-hidden="true" />
      <span className="surgeon-photo">
        {active && (active.photo_path || active.photo_storage_path) ? (
          <MediaImage path={active.photo_path} storagePath={active.photo_storage_path} alt={active.name} className="surgeon-photo-img" fallback={photo} />
        ) : (
          photo
        )}
      </span>
      <label className="surgeon-picker">
        <span className="surgeon-picker-label">Operating Surgeon</span>
        <select
          value={activeSurgeonId ?? ''}
          onChange={(e) => void useStore.getState().setSurgeon(e.target.value).catch((err: unknown) => console.error('[Selvane] setSurgeon failed:', describe(err)))}
        >
          {activeSurgeonId && !allowed.some((s) => s.id === activeSurgeonId) ? <option value={activeSurgeonId}>{active?.name ?? ''}</option> : null}
          {allowed.length === 0 && !activeSurgeonId ? <option value="">No surgeons yet</option> : null}
          {allowed.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
              {withContent.has(s.id) ? ' *' : ''}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

function TabBar({ activeTab }: { activeTab: string }) {
  const choose = (tab: ProcedureTab) => useStore.getState().setTab(tab);
  const onKey = (tab: ProcedureTab) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(tab);
    }
  };
  return (
    <div className="procedure-tabs" role="tablist" aria-label="Procedure sections">
      {PROCEDURE_TABS.map((tab) => {
        const selected = tab === activeTab;
        return (
          <div
            key={tab}
            role="tab"
            id={`procedure-tab-${tab}`}
            aria-selected={selected}
            aria-controls="procedure-tab-body"
            tabIndex={selected || (!PROCEDURE_TABS.includes(activeTab as ProcedureTab) && tab === 'Overview') ? 0 : -1}
            className={`procedure-tab${selected ? ' active' : ''}`}
            onClick={() => choose(tab)}
            onKeyDown={onKey(tab)}
          >
            {PROCEDURE_TAB_LABELS[tab]}
          </div>
        );
      })}
    </div>
  );
}

export function ProcedurePage() {
  const procedure = useStore((s) => s.procedures.find((p) => p.id === s.selectedProcId) ?? null);
  const mode = useStore((s) => s.mode);
  const activeTab = useStore((s) => s.activeTab) as string;

  if (!procedure) {
    return (
      <div className="content-pane" data-view="Procedure">
        <div className="empty-state">
          <h2>Procedure not found</h2>
        </div>
      </div>
    );
  }
  if (mode === 'or') {
    return (
      <div className="procedure-page" data-view="Procedure">
        <div className="procedure-body">
          <OrChecklist />
        </div>
      </div>
    );
  }
  const known = (PROCEDURE_TABS as readonly string[]).includes(activeTab);
  const Body = TAB_BODIES[known ? (activeTab as ProcedureTab) : 'Overview'];
  return (
    <div className="procedure-page" data-view="Procedure">
      <SurgeonRow subspecialtyId={procedure.subspecialty_id} procId={procedure.id} />
      <TabBar activeTab={activeTab} />
      <div className="procedure-body" id="procedure-tab-body" role="tabpanel" aria-labelledby={known ? `procedure-tab-${activeTab}` : undefined}>
        <Body />
      </div>
    </div>
  );
}
