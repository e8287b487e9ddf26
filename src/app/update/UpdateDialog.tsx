/** The offer of a newer version: download with a progress bar, install, restart. */
import { Download, X } from 'lucide-react';
import { useState } from 'react';
import { installUpdate, nextProgress, START_PROGRESS, type UpdateRecord } from './checkForUpdate';
import './update.css';

type Phase = 'offer' | 'downloading' | 'installing' | 'error';

export interface UpdateDialogProps {
  update: Pick<UpdateRecord, 'version' | 'rid'>;
  onDismiss: () => void;
  /** The install step (tests hand in their own). */
  install?: typeof installUpdate;
}

/** Where the latest installer can be downloaded by hand. */
export const INSTALLER_HINT =
  'You can keep using this version. If this keeps happening, download the latest installer from the Selvane web site.';

export function UpdateDialog({ update, onDismiss, install = installUpdate }: UpdateDialogProps) {
  const [phase, setPhase] = useState<Phase>('offer');
  const [percent, setPercent] = useState(0);
  const [errorText, setErrorText] = useState<string | null>(null);
  const busy = phase === 'downloading' || phase === 'installing';

  const start = async () => {
    setPhase('downloading');
    setErrorText(null);
    setPercent(0);
    let progress = START_PROGRESS;
    try {
      await install(update, (event) => {
        progress = nextProgress(progress, event);
        setPercent(progress.percent);
        if (progress.finished) setPhase('installing');
      });
    } catch (e) {
      console.error('[Selvane] Update failed:', e);
      setErrorText(e instanceof Error && e.message ? e.message : String(e));
      setPhase('error');
    }
  };

  return (
    <div className="update-backdrop" role="presentation">
      <div className="update-dialog" role="dialog" aria-modal="true" aria-label="Update available">
        <header className="update-head">
          <Download size={20} className="update-accent" aria-hidden="true" />
          <div className="update-titles">
            <h2 className="update-title">Update available</h2>
            <div className="update-subtitle">
              Selvane <span className="update-version">{update.version}</span>
            </div>
          </div>
          {!busy && (
            <button type="button" className="update-close" title="Not now" aria-label="Not now" onClick={onDismiss}>
              <X size={16} aria-hidden="true" />
            </button>
          )}
        </header>
        <div className="update-body">
          {phase === 'offer' && (
            <p>
              A newer version of Selvane is ready to install. It takes a few seconds and the app will restart when it's done — your library
              and any unsaved work are untouched.
            </p>
          )}
          {phase === 'downloading' && (
            <>
              <p>Downloading update…</p>
              <div className="update-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
                <div className="update-bar-fill" style={{ width: `${percent}%` }} />
              </div>
              <div className="update-percent">{percent}%</div>
            </>
          )}
          {phase === 'installing' && <p>Installing and restarting…</p>}
          {phase === 'error' && (
            <>
              <p className="update-error">The update couldn't be installed.</p>
              {errorText && <p className="update-error-text">{errorText}</p>}
              <p className="update-hint">{INSTALLER_HINT}</p>
            </>
          )}
        </div>
        {phase === 'offer' && (
          <footer className="update-foot">
            <button type="button" className="btn" onClick={onDismiss}>
              Not now
            </button>
            <button type="button" className="btn btn-primary" onClick={() => void start()}>
              Update now
            </button>
          </footer>
        )}
        {phase === 'error' && (
          <footer className="update-foot">
            <button type="button" className="btn" onClick={onDismiss}>
              Continue without updating
            </button>
          </footer>
        )}
      </div>
    </div>
  );
}
