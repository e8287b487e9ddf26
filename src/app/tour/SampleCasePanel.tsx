/** The tour's last-page offer to fill an empty library with the sample case. */
import { useEffect, useRef, useState } from 'react';
import { CircleCheck, Sparkles } from 'lucide-react';
import { isSampleLoaded, loadSampleCase, type SamplePanelState } from './sampleCase';
import { SAMPLE_PROCEDURE_NAME, SAMPLE_SURGEON_NAME } from './sampleCaseTemplate';

export function SampleCasePanel() {
  const [state, setState] = useState<SamplePanelState>(() => (isSampleLoaded() ? 'done' : 'idle'));
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const load = async () => {
    const next = await loadSampleCase(() => setState('loading'));
    if (live.current) setState(next);
  };

  if (state === 'done') {
    return (
      <div className="tour-sample done" role="status">
        <CircleCheck className="tour-sample-check" size={20} aria-hidden="true" />
        <span>
          Sample procedure added — {SAMPLE_PROCEDURE_NAME} with {SAMPLE_SURGEON_NAME}. Check the sidebar.
        </span>
      </div>
    );
  }
  const loading = state === 'loading';
  return (
    <div className="tour-sample">
      <p className="tour-sample-title">
        <Sparkles size={18} aria-hidden="true" />
        New here? Load a sample case to explore
      </p>
      <p className="tour-sample-text">
        Adds one fully-worked example — a Total Knee Arthroplasty with steps, implants, and pearls — under a sample attending,{' '}
        <strong>{SAMPLE_SURGEON_NAME}</strong>. You can delete it anytime.
      </p>
      <button type="button" className="btn btn-primary tour-sample-button" disabled={loading} onClick={() => void load()}>
        {loading ? 'Loading…' : 'Load Sample Procedure'}
      </button>
      {state === 'error' && <p className="tour-sample-error">Couldn’t load the sample — you can try again from Settings later.</p>}
    </div>
  );
}
