/** The "Xrays" tab: the surgeon's notes and pictures for imaging before, during and after surgery. */
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { useStore } from '../../store';
import { SectionCard } from '../../ui/SectionCard';
import { SectionEditor } from '../sections/SectionEditor';
import { lockFieldFor, type XrayNotesField } from '../sections/lockFields';
import './plan.css';

export const XRAY_CARDS: readonly { title: string; field: XrayNotesField; placeholder: string; context: string; label: string }[] = [
  {
    title: 'Preoperative X-Ray Notes',
    field: 'xray_preop_notes',
    placeholder: 'Describe preoperative imaging findings, alignment measurements, planning notes…',
    context: 'xray_preop',
    label: 'Preoperative X-Rays',
  },
  {
    title: 'Intraoperative X-Ray Notes',
    field: 'xray_intraop_notes',
    placeholder: 'Intraoperative fluoroscopy notes, implant positioning, correction targets…',
    context: 'xray_intraop',
    label: 'Intraoperative Fluoroscopy',
  },
  {
    title: 'Postoperative X-Ray Notes',
    field: 'xray_postop_notes',
    placeholder: 'Postoperative imaging targets, expected alignment, follow-up imaging plan…',
    context: 'xray_postop',
    label: 'Postoperative X-Rays',
  },
];

export function XraysTab() {
  const override = useStore((s) => s.override);
  const procId = useStore((s) => s.selectedProcId);
  const surgeonId = useStore((s) => s.activeSurgeonId);
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  return (
    <div className="plan-tab">
      {XRAY_CARDS.map((c) => (
        <SectionCard key={c.field} title={c.title} badge="SURGEON PREFERENCE" badgeType="override">
          <SectionEditor
            value={override?.[c.field]}
            placeholder={c.placeholder}
            onSave={(html) => void saveOverrideField(c.field, html)}
            lockEntityId={procId}
            lockField={lockFieldFor({ kind: 'xray', field: c.field }, surgeonId)}
          />
          <MediaGallery context={c.context} label={c.label} accept="image" />
        </SectionCard>
      ))}
    </div>
  );
}
