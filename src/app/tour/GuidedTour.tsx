/**
 * The guided tour: a full-screen walkthrough over screenshots of the app.
 * Twelve steps and a closing page; on most steps the user clicks pulsing
 * markers placed over controls, each click explaining the control and moving
 * on to the next screenshot.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { PartyPopper, Rocket, X } from 'lucide-react';
import { SampleCasePanel } from './SampleCasePanel';
import { TOUR_PAGE_COUNT, TOUR_STEPS, FINAL_PAGE_TITLE, type TourFrame, type TourMarker, type TourStep } from './tourSteps';
import { howToScreenshot } from './tourPictures';
import { clickMarker, emphasisRuns, explanationCorner, labelPlacement, markTourDone, positionOf } from './tourModel';
import './tour.css';

export { isTourDone, markTourDone, resetTour } from './tourModel';

/** How long the closing fade runs before the owner is told. */
export const TOUR_CLOSE_MS = 220;

function Emphasised({ text, phrases }: { text: string; phrases?: string[] }) {
  return (
    <>
      {emphasisRuns(text, phrases).map((r, i) =>
        r.strong ? (
          <strong key={i} className="tour-em">
            {r.text}
          </strong>
        ) : (
          <span key={i}>{r.text}</span>
        ),
      )}
    </>
  );
}

interface Explanation {
  clicked: TourMarker;
  next: TourMarker | null;
  movedCaption: string | null;
}

function Marker({ marker, onClick }: { marker: TourMarker; onClick: () => void }) {
  const { x, y } = positionOf(marker);
  const place = labelPlacement(x, y);
  return (
    <div className="tour-marker-spot" style={{ left: `${x}%`, top: `${y}%` }}>
      <button
        type="button"
        className={`tour-marker${marker.advancing ? ' advancing' : ''}`}
        aria-label={`Click ${marker.label}`}
        onClick={onClick}
      >
        <span className="tour-marker-dot" />
      </button>
      <span className={`tour-marker-label h-${place.horizontal} v-${place.vertical}`} aria-hidden="true">
        {marker.label}
      </span>
    </div>
  );
}

function ExplanationBox({ explanation, onClose }: { explanation: Explanation; onClose: () => void }) {
  const corner = explanationCorner(positionOf(explanation.next ?? explanation.clicked));
  return (
    <div className={`tour-explain at-${corner.vertical} at-${corner.horizontal}`} role="status">
      <button type="button" className="tour-explain-close" aria-label="Close explanation" onClick={onClose}>
        <X size={14} aria-hidden="true" />
      </button>
      <p className="tour-explain-title">✓ You clicked “{explanation.clicked.label}”</p>
      <p>{explanation.clicked.text}</p>
      {explanation.movedCaption && <p className="tour-explain-caption">{explanation.movedCaption}</p>}
      {explanation.next ? (
        <p className="tour-explain-next">
          <span className="tour-pulse-dot" aria-hidden="true" />
          Next: click “{explanation.next.label}”.
        </p>
      ) : (
        <p className="tour-explain-next">That’s the whole flow — hit Next below.</p>
      )}
    </div>
  );
}

function Screenshot({ picture, children }: { picture: string; children?: React.ReactNode }) {
  return (
    <div className="tour-shot-area">
      <div className="tour-shot">
        <img src={howToScreenshot(picture)} alt="" draggable={false} />
        {children}
      </div>
    </div>
  );
}

function FramedBody({ frames }: { frames: TourFrame[] }) {
  const [frameIndex, setFrameIndex] = useState(0);
  const [explanation, setExplanation] = useState<Explanation | null>(null);
  const current = frames[frameIndex];

  const onMarker = (m: TourMarker) => {
    const outcome = clickMarker(frames, frameIndex, m);
    setFrameIndex(outcome.frameIndex);
    setExplanation({ clicked: m, next: outcome.next, movedCaption: outcome.movedCaption });
  };

  return (
    <>
      <Screenshot picture={current.picture}>
        {current.markers.map((m) => (
          <Marker key={`${frameIndex}-${m.label}`} marker={m} onClick={() => onMarker(m)} />
        ))}
        {explanation && <ExplanationBox explanation={explanation} onClose={() => setExplanation(null)} />}
      </Screenshot>
      <div className="tour-caption-row">
        <p className="tour-caption">{current.caption}</p>
        {frames.length > 1 && (
          <div className="tour-dots" aria-label={`Screen ${frameIndex + 1} of ${frames.length}`} role="img">
            {frames.map((_frame, i) => (
              <span key={i} className={`tour-dot${i === frameIndex ? ' current' : ''}`} />
            ))}
          </div>
        )}
      </div>
    </>
  );
}

function StepPage({ step }: { step: TourStep }) {
  return (
    <div className="tour-page">
      <h2 className="tour-title">{step.title}</h2>
      <p className="tour-text">
        <Emphasised text={step.text} phrases={step.emphasis} />
      </p>
      {step.tip && (
        <p className="tour-tip">
          <Emphasised text={step.tip.text} phrases={step.tip.emphasis} />
        </p>
      )}
      {step.frames ? (
        <FramedBody frames={step.frames} />
      ) : (
        <>
          <Screenshot picture={step.picture} />
          <div className="tour-caption-row">
            <p className="tour-caption">{step.caption}</p>
          </div>
        </>
      )}
    </div>
  );
}

function FinalPage() {
  return (
    <div className="tour-page tour-final">
      <Rocket className="tour-final-rocket" size={56} aria-hidden="true" />
      <h2 className="tour-title">{FINAL_PAGE_TITLE}</h2>
      <p className="tour-text">
        Most people start by adding the attending they’re operating with this week, then the procedure, then dropping in a technique video or a
        paper. Open OR Mode the morning of the case and everything is in one view.
      </p>
      <p className="tour-tip">
        You can replay this tour any time from <strong>Settings → Help → Guided Tour</strong>, or read the same walkthrough on the web from the
        button beside it.
      </p>
      <SampleCasePanel />
    </div>
  );
}

export function GuidedTour({ onClose }: { onClose: () => void }) {
  const [page, setPage] = useState(0);
  const [closing, setClosing] = useState(false);
  const closed = useRef(false);
  const dialog = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  }, [onClose]);
  const last = TOUR_PAGE_COUNT - 1;

  const close = useCallback(() => {
    if (closed.current) return;
    closed.current = true;
    markTourDone();
    setClosing(true);
    setTimeout(() => onCloseRef.current(), TOUR_CLOSE_MS);
  }, []);

  const next = useCallback(() => {
    if (page >= last) close();
    else setPage(page + 1);
  }, [page, last, close]);
  const back = useCallback(() => setPage((p) => Math.max(0, p - 1)), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (closed.current) return;
      if (e.key === 'ArrowRight') next();
      else if (e.key === 'ArrowLeft') back();
      else if (e.key === 'Escape') close();
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [next, back, close]);

  useEffect(() => {
    dialog.current?.focus();
  }, []);

  const titles = [...TOUR_STEPS.map((s) => s.title), FINAL_PAGE_TITLE];
  const onLast = page === last;

  return (
    <div className={`tour-backdrop${closing ? ' closing' : ''}`}>
      <div ref={dialog} className="tour-modal" role="dialog" aria-modal="true" aria-label="Guided tour" tabIndex={-1}>
        <div className="tour-progress" role="progressbar" aria-valuemin={1} aria-valuemax={TOUR_PAGE_COUNT} aria-valuenow={page + 1}>
          <div className="tour-progress-fill" style={{ width: `${((page + 1) / TOUR_PAGE_COUNT) * 100}%` }} />
        </div>
        <button type="button" className="tour-close" title="Skip (Esc)" aria-label="Skip (Esc)" onClick={close}>
          <X size={18} aria-hidden="true" />
        </button>
        <div className="tour-columns">
          <nav className="tour-rail" aria-label="Tour steps">
            <p className="tour-rail-count">
              Step {page + 1} of {TOUR_PAGE_COUNT}
            </p>
            <ol>
              {titles.map((t, i) => (
                <li key={t}>
                  <button type="button" className={`tour-rail-item${i === page ? ' current' : ''}`} aria-current={i === page ? 'step' : undefined} onClick={() => setPage(i)}>
                    {t}
                  </button>
                </li>
              ))}
            </ol>
          </nav>
          <div className="tour-main">
            {onLast ? <FinalPage /> : <StepPage key={page} step={TOUR_STEPS[page]} />}
            <div className="tour-footer">
              <button type="button" className="btn" disabled={page === 0} onClick={back}>
                ← Back
              </button>
              <span className="tour-footer-gap" />
              {!onLast && (
                <button type="button" className="btn btn-ghost" onClick={close}>
                  Skip tour
                </button>
              )}
              <button type="button" className="btn btn-primary" onClick={next}>
                {onLast ? (
                  <>
                    <Rocket size={16} aria-hidden="true" />
                    Let’s go
                  </>
                ) : (
                  'Next →'
                )}
              </button>
              {onLast && <PartyPopper className="tour-party" size={22} aria-hidden="true" />}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

export default GuidedTour;
