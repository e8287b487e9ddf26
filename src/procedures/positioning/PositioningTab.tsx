/** The "Setup" tab: the operating surgeon's patient positioning and draping. */
import { User } from 'lucide-react';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { MediaImage } from '../../media/MediaImage';
import { useStore } from '../../store';
import { SectionCard } from '../../ui/SectionCard';
import { SectionEditor } from '../sections/SectionEditor';
import { lockFieldFor } from '../sections/lockFields';
import { PositionPicker } from './PositionPicker';
import './positioning.css';

const BADGE = 'SURGEON PREFERENCE';

function SurgeonChip() {
  const surgeon = useStore((s) => s.surgeons.find((x) => x.id === s.activeSurgeonId) ?? null);
  if (!surgeon) return null;
  const icon = <User size={16} aria-hidden="true" />;
  return (
    <span className="positioning-surgeon-chip">
      <span className="positioning-surgeon-photo">
        {surgeon.photo_path || surgeon.photo_storage_path ? (
          <MediaImage path={surgeon.photo_path} storagePath={surgeon.photo_storage_path} alt={surgeon.name} fallback={icon} />
        ) : (
          icon
        )}
      </span>
      <span>{surgeon.name}</span>
    </span>
  );
}

export function PositioningTab() {
  const override = useStore((s) => s.override);
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  return (
    <div className="positioning-tab">
      <SectionCard title="Patient Positioning" badge={BADGE} badgeType="override" headerExtra={<SurgeonChip />}>
        <PositionPicker />
        <SectionEditor
          value={override?.setup}
          onSave={(html) => void saveOverrideField('setup', html)}
          lockEntityId={procId}
          lockField={lockFieldFor({ kind: 'setup' }, surgeonId)}
        />
        <MediaGallery context="positioning" label="Additional Positioning Diagrams" accept="image" />
      </SectionCard>
      <SectionCard title="Draping" badge={BADGE} badgeType="override">
        <SectionEditor
          value={override?.draping}
          onSave={(html) => void saveOverrideField('draping', html)}
          lockEntityId={procId}
          lockField={lockFieldFor({ kind: 'draping' }, surgeonId)}
        />
        <MediaGallery context="draping" label="Draping Diagrams" accept="image" />
      </SectionCard>
    </div>
  );
}
