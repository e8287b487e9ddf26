/**
 * The bodies of the procedure tabs and the OR checklist. Each takes no
 * properties and reads the store itself; the tab screens replace their entry
 * here as they are built.
 */
import type { ComponentType } from 'react';
import type { ProcedureTab } from '../../store';
import { PositioningTab } from '../positioning/PositioningTab';
import { StepsTab } from '../steps/StepsTab';
import { CaseCartTab } from '../cart/CaseCartTab';
import { OverviewTab } from '../overview/OverviewTab';
import { ImplantsTab } from '../implants/ImplantsTab';
import { PearlsTab } from '../plan/PearlsTab';
import { PostOpTab } from '../plan/PostOpTab';
import { XraysTab } from '../plan/XraysTab';
import { EvidenceTab } from '../../research/evidence/EvidenceTab';
import { VideosTab } from '../../research/videos/VideosTab';

export const PROCEDURE_TAB_LABELS: Readonly<Record<ProcedureTab, string>> = {
  Overview: 'Overview',
  Setup: 'Positioning',
  Steps: 'Procedure Steps',
  Xrays: 'X-Rays',
  Instruments: 'Case Cart',
  Implants: 'Implants',
  Pearls: 'Pearls & Pitfalls',
  'Post-Op': 'Post-Op',
  Evidence: 'Evidence',
  Videos: 'Videos',
};

function pending(label: string): ComponentType {
  const Body = () => (
    <div className="tab-pending" data-tab-body={label}>
      <p>The {label} tab is not part of this build yet.</p>
    </div>
  );
  Body.displayName = `${label.replace(/\W/g, '')}TabBody`;
  return Body;
}

export const TAB_BODIES: Record<ProcedureTab, ComponentType> = Object.fromEntries(
  (Object.keys(PROCEDURE_TAB_LABELS) as ProcedureTab[]).map((id) => [id, pending(PROCEDURE_TAB_LABELS[id])]),
) as Record<ProcedureTab, ComponentType>;
TAB_BODIES.Setup = PositioningTab;
TAB_BODIES.Steps = StepsTab;
TAB_BODIES.Instruments = CaseCartTab;
TAB_BODIES.Overview = OverviewTab;
TAB_BODIES.Implants = ImplantsTab;
TAB_BODIES.Pearls = PearlsTab;
TAB_BODIES['Post-Op'] = PostOpTab;
TAB_BODIES.Xrays = XraysTab;
TAB_BODIES.Evidence = EvidenceTab;
TAB_BODIES.Videos = VideosTab;

/** The read-only checklist of OR mode. */
export let OrChecklist: ComponentType = () => (
  <div className="tab-pending" data-tab-body="OR checklist">
    <p>The OR checklist is not part of this build yet.</p>
  </div>
);

/** Lets the checklist screen put itself in place. */
export function setOrChecklist(component: ComponentType): void {
  OrChecklist = component;
}
