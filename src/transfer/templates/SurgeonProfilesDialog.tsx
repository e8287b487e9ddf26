/** "Surgeon Profiles": export chosen surgeons' profiles to JSON, or add the new ones of such a file. */
import { Download, Upload } from 'lucide-react';
import { useState } from 'react';
import type { Surgeon } from '../../db';
import { pickJsonFileText } from './files';
import { exportSurgeonProfiles, importSurgeonProfiles } from './surgeonProfiles';
import { DialogChoice, DialogDone, messageOf, plural, TemplateDialogFrame } from './TemplateDialogFrame';

export type SurgeonProfilesStep = 'choose' | 'exportConfirm' | 'importConfirm' | 'exportDone' | 'importDone';

export interface SurgeonProfilesDialogProps {
  surgeons: Surgeon[];
  initialStep?: 'choose' | 'exportConfirm' | 'importConfirm';
  onClose(): void;
}

export function exportDoneLine(count: number, photos: number): string {
  return `${plural(count, 'surgeon profile')} saved${photos > 0 ? ` · ${photos} with photo${photos === 1 ? '' : 's'}` : ''}.`;
}

export function importDoneLine(added: number, skipped: number, photos: number): string {
  return `${added} added · ${skipped} skipped (already exist)${photos > 0 ? ` · ${plural(photos, 'photo')} restored` : ''}`;
}

export function SurgeonProfilesDialog({ surgeons, initialStep = 'choose', onClose }: SurgeonProfilesDialogProps) {
  const [step, setStep] = useState<SurgeonProfilesStep>(initialStep);
  const [picked, setPicked] = useState<Set<string>>(() => new Set(initialStep === 'exportConfirm' ? surgeons.map((s) => s.id) : []));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [doneLine, setDoneLine] = useState('');

  const go = (next: SurgeonProfilesStep) => {
    setError(null);
    setStep(next);
  };
  const allPicked = surgeons.length > 0 && picked.size === surgeons.length;

  const runExport = async () => {
    const chosen = surgeons.filter((s) => picked.has(s.id));
    if (chosen.length === 0) {
      setError('Select at least one surgeon to export.');
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const { count, photos } = await exportSurgeonProfiles(chosen);
      setDoneLine(exportDoneLine(count, photos));
      setStep('exportDone');
    } catch (e) {
      setError(messageOf(e, 'Export failed'));
    } finally {
      setBusy(false);
    }
  };

  const runImport = async () => {
    setBusy(true);
    setError(null);
    try {
      const text = await pickJsonFileText();
      if (text === null) return;
      const { added, skipped, photos } = await importSurgeonProfiles(text);
      setDoneLine(importDoneLine(added, skipped, photos));
      setStep('importDone');
    } catch (e) {
      setError(messageOf(e, 'Import failed'));
    } finally {
      setBusy(false);
    }
  };

  const back = (
    <button type="button" className="btn" onClick={() => go('choose')} disabled={busy}>
      Back
    </button>
  );
  const footer =
    step === 'choose' ? (
      <button type="button" className="btn" onClick={onClose}>
        Cancel
      </button>
    ) : step === 'exportConfirm' ? (
      <>
        {back}
        <button type="button" className="btn btn-primary" onClick={() => void runExport()} disabled={busy}>
          {busy ? 'Exporting…' : '⬆ Export JSON'}
        </button>
      </>
    ) : step === 'importConfirm' ? (
      <>
        {back}
        <button type="button" className="btn btn-primary" onClick={() => void runImport()} disabled={busy}>
          {busy ? 'Importing…' : '⬇ Select File & Import'}
        </button>
      </>
    ) : (
      <button type="button" className="btn btn-primary" onClick={onClose} autoFocus>
        Done
      </button>
    );

  return (
    <TemplateDialogFrame
      title="Surgeon Profiles"
      subtitle="Import or export surgeon profiles as JSON"
      error={error}
      busy={busy}
      onClose={onClose}
      footer={footer}
      className="tpl-profiles-dialog"
    >
      {step === 'choose' && (
        <div className="tpl-choices">
          <DialogChoice
            title="Export"
            description="Choose which surgeon profiles to export as a JSON file"
            icon={<Upload size={20} />}
            onClick={() => {
              setPicked(new Set(surgeons.map((s) => s.id)));
              go('exportConfirm');
            }}
          />
          <DialogChoice
            title="Import"
            description="Load surgeon profiles from a previously exported JSON file"
            icon={<Download size={20} />}
            onClick={() => go('importConfirm')}
          />
        </div>
      )}

      {step === 'exportConfirm' && (
        <>
          <div className="tpl-counter">
            <span>
              Select surgeons to export ({picked.size} of {surgeons.length})
            </span>
            <button
              type="button"
              className="link-button"
              onClick={() => setPicked(allPicked ? new Set() : new Set(surgeons.map((s) => s.id)))}
              disabled={busy}
            >
              {allPicked ? 'Deselect All' : 'Select All'}
            </button>
          </div>
          <ul className="tpl-check-list" aria-label="Surgeons">
            {surgeons.map((s) => (
              <li key={s.id}>
                <label className="tpl-check-row">
                  <input
                    type="checkbox"
                    checked={picked.has(s.id)}
                    disabled={busy}
                    onChange={(e) => {
                      const next = new Set(picked);
                      if (e.target.checked) next.add(s.id);
                      else next.delete(s.id);
                      setPicked(next);
                    }}
                  />
                  <span>{s.name}</span>
                </label>
              </li>
            ))}
          </ul>
          <p className="tpl-note">Includes each surgeon&apos;s headshot and personal preferences. Procedure-specific data (steps, instruments) is not included.</p>
        </>
      )}

      {step === 'importConfirm' && (
        <p className="tpl-lead">Select a surgeon profiles JSON file. Surgeons with matching names will be skipped; new names will be added.</p>
      )}

      {step === 'exportDone' && <DialogDone title="Export complete" line={doneLine} />}
      {step === 'importDone' && <DialogDone title="Import complete" line={doneLine} />}
    </TemplateDialogFrame>
  );
}
