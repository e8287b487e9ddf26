/** The "Post-Op" tab: the surgeon's plan by topic, the protocol documents and free notes. */
import { useEffect, useRef, useState } from 'react';
import type { PostopPlan } from '../../db/types';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { useStore } from '../../store';
import { SectionCard } from '../../ui/SectionCard';
import './plan.css';

export const POSTOP_FIELDS: readonly { key: string; label: string }[] = [
  { key: 'weightbearing', label: 'Weight Bearing' },
  { key: 'brace', label: 'Brace' },
  { key: 'PT', label: 'Physical Therapy' },
  { key: 'DVT', label: 'DVT Prophylaxis' },
  { key: 'followup', label: 'Follow-up Schedule' },
  { key: 'Dressings', label: 'Dressings' },
  { key: 'imaging', label: 'Imaging' },
];
export const POSTOP_SAVED_MS = 1500;

const BADGE = 'SURGEON PREFERENCE';

export function PostOpTab() {
  const plan: PostopPlan = useStore((s) => s.override?.postop) ?? {};
  const patchOverride = useStore((s) => s.patchOverride);
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  // Every other key of the plan (an import's own topics among them) rides along untouched.
  const current = (): PostopPlan => ({ ...(useStore.getState().override?.postop ?? {}) });
  const type = (key: string, value: string) => patchOverride({ postop: { ...current(), [key]: value } });
  const save = () => {
    void saveOverrideField('postop', current());
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), POSTOP_SAVED_MS);
  };
  const text = (key: string) => (typeof plan[key] === 'string' ? plan[key] : '');

  return (
    <div className="plan-tab">
      <SectionCard title="Post-Operative Plan" badge={BADGE} badgeType="override">
        <div className="postop-grid">
          {POSTOP_FIELDS.map((f) => (
            <label key={f.key} className="postop-box">
              <span className="postop-label">{f.label}</span>
              <input value={text(f.key)} placeholder="—" onChange={(e) => type(f.key, e.target.value)} onBlur={save} />
            </label>
          ))}
        </div>
        <p className="postop-saved" aria-live="polite">
          {saved ? '✓ Saved' : ''}
        </p>
      </SectionCard>
      <SectionCard title="Post-Op Protocol Documents" badge={BADGE} badgeType="override">
        <MediaGallery context="postop_protocol" label="Post-Op Protocols" accept="document" />
        <h4 className="postop-notes-heading">Notes</h4>
        <textarea
          className="postop-notes"
          aria-label="Notes"
          value={text('notes')}
          placeholder="Paste or type post-op protocol notes here…"
          onChange={(e) => type('notes', e.target.value)}
          onBlur={save}
        />
      </SectionCard>
    </div>
  );
}
