/**
 * The read-only checklist the procedure page turns into in the operating
 * room. Ticks live in the store only; the session keeps them as `steps_done`
 * when it ends.
 */
import { memo, type ReactNode } from 'react';
import { BedDouble, ClipboardList, ListChecks, Layers } from 'lucide-react';
import type { ProcedureStep } from '../../db/types';
import { htmlToPlainText, sanitizeHtml } from '../../lib/html';
import { openRichTextLink } from '../../lib/links';
import { MediaGallery } from '../../media/gallery/MediaGallery';
import { useStore } from '../../store';
import { TxaTracker } from '../steps/TxaTracker';
import { dedupePostopEntries, positioningEmpty, positioningRows, postopLabel, stepProgress } from './orModel';
import './or.css';

function OrCard({ icon, title, children, className }: { icon: ReactNode; title: string; children: ReactNode; className?: string }) {
  return (
    <section className={`or-card${className ? ` ${className}` : ''}`} aria-label={title}>
      <header className="or-card-header">
        <span className="or-card-icon" aria-hidden="true">
          {icon}
        </span>
        <h2>{title}</h2>
      </header>
      <div className="or-card-body">{children}</div>
    </section>
  );
}

function OrInfoRow({ label, value, danger }: { label: string; value: string; danger?: boolean }) {
  return (
    <div className="or-info-row">
      <span className="or-info-label">{label}</span>
      <span className={`or-info-value${danger ? ' danger' : ''}`}>{value}</span>
    </div>
  );
}

function Banner() {
  const name = useStore((s) => s.procedures.find((p) => p.id === s.selectedProcId)?.name);
  const indications = useStore((s) => htmlToPlainText(s.sharedContent?.indications ?? ''));
  return (
    <div className="or-banner">
      <div className="or-banner-block">
        <div className="or-banner-label">PROCEDURE</div>
        <div className="or-banner-name">{name || '—'}</div>
      </div>
      {indications.trim() ? (
        <div className="or-banner-block indications">
          <div className="or-banner-label">INDICATIONS</div>
          <div className="or-banner-text">{indications}</div>
        </div>
      ) : null}
    </div>
  );
}

function PositioningCard() {
  const override = useStore((s) => s.override);
  const rows = positioningRows(override);
  const setup = override?.setup?.trim() ? override.setup : '';
  return (
    <OrCard icon={<BedDouble size={16} />} title="Patient Positioning">
      {rows.map((r) => (
        <OrInfoRow key={r.label} {...r} />
      ))}
      {setup ? (
        <>
          <hr className="or-divider" />
          <div className="or-html" onClick={openRichTextLink} dangerouslySetInnerHTML={{ __html: sanitizeHtml(setup) }} />
        </>
      ) : null}
      {positioningEmpty(override) ? <p className="or-empty">No positioning details added.</p> : null}
    </OrCard>
  );
}

function DrapingCard() {
  const draping = useStore((s) => s.override?.draping ?? '');
  return (
    <OrCard icon={<Layers size={16} />} title="Draping">
      {draping.trim() ? (
        <div className="or-html" onClick={openRichTextLink} dangerouslySetInnerHTML={{ __html: sanitizeHtml(draping) }} />
      ) : (
        <p className="or-empty">No draping notes added.</p>
      )}
    </OrCard>
  );
}

/** One step row; drawn again only when its own step or tick changed, so a tick in a long list stays cheap. */
const StepRow = memo(function StepRow({ step, index, ticked }: { step: ProcedureStep; index: number; ticked: boolean }) {
  const toggle = () => useStore.getState().toggleStep(index);
  const critical = Boolean(step.is_critical);
  const highlighted = Boolean(step.is_highlighted);
  const classes = ['or-step'];
  if (ticked) classes.push('ticked');
  if (critical) classes.push('critical');
  if (highlighted) classes.push('highlighted');
  const text = step.step_text || `Step ${index + 1}`;
  return (
    <li className={classes.join(' ')} data-step={index}>
      <div className="or-step-line">
        <button
          type="button"
          role="checkbox"
          aria-checked={ticked}
          aria-label={`Step ${index + 1}: ${text}`}
          className={`or-step-box${ticked ? ' on' : ''}`}
          onClick={toggle}
        >
          {ticked ? '✓' : ''}
        </button>
        <span className={`or-step-number${highlighted ? ' highlighted' : ''}`}>{index + 1}</span>
        <span className="or-step-text" onClick={toggle}>
          {text}
        </span>
        {critical ? <span className="or-tag critical">CRITICAL</span> : null}
        {highlighted ? (
          <span className="or-tag star" aria-label="Highlighted">
            ★
          </span>
        ) : null}
      </div>
      {step.comment?.trim() ? (
        <div className="or-step-note">
          <span className="or-step-note-label">NOTE</span>
          <span>{step.comment}</span>
        </div>
      ) : null}
    </li>
  );
});

function StepsCard() {
  const steps = useStore((s) => s.steps);
  const checked = useStore((s) => s.checkedSteps);
  const progress = stepProgress(checked, steps.length);
  return (
    <OrCard icon={<ListChecks size={16} />} title="Surgical Steps" className="wide">
      <div className="or-progress">
        <div className="or-progress-line">
          <span className="or-progress-count">
            {progress.ticked} / {progress.total} steps complete
          </span>
          <span className={`or-progress-percent${progress.percent === 100 ? ' done' : ''}`}>{progress.percent}%</span>
        </div>
        <div
          className="or-progress-bar"
          role="progressbar"
          aria-label="Steps complete"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress.percent}
        >
          <div className={`or-progress-fill${progress.percent === 100 ? ' done' : ''}`} style={{ width: `${progress.percent}%` }} />
        </div>
      </div>
      <TxaTracker variant="or" />
      {steps.length === 0 ? (
        <p className="or-empty">No steps added yet.</p>
      ) : (
        <ol className="or-steps" aria-label="Surgical steps">
          {steps.map((step, i) => (
            <StepRow key={step.id ?? `i${i}`} step={step} index={i} ticked={Boolean(checked[i])} />
          ))}
        </ol>
      )}
      <hr className="or-divider" />
      <MediaGallery context="steps_reference" label="Step Reference Images" accept="image" />
    </OrCard>
  );
}

function PostopCard() {
  const plan = useStore((s) => s.override?.postop);
  const note = useStore((s) => s.override?.operative_note ?? '');
  const entries = dedupePostopEntries(plan);
  const noKeys = !plan || Object.keys(plan).length === 0;
  return (
    <OrCard icon={<ClipboardList size={16} />} title="Post-Op Plan" className="wide">
      {noKeys ? (
        <p className="or-empty">No post-op plan entered.</p>
      ) : (
        <div className="or-postop-grid">
          {entries.map(([key, value]) => (
            <div key={key} className="or-postop-box">
              <div className="or-postop-label">{postopLabel(key)}</div>
              <div className="or-postop-value">{value}</div>
            </div>
          ))}
        </div>
      )}
      {note.trim() ? (
        <>
          <h3 className="or-subheading">Operative Note</h3>
          <div className="or-note">{htmlToPlainText(note)}</div>
        </>
      ) : null}
    </OrCard>
  );
}

export function OrChecklist() {
  return (
    <div className="or-checklist" data-view="OR checklist">
      <Banner />
      <div className="or-card-pair">
        <PositioningCard />
        <DrapingCard />
      </div>
      <StepsCard />
      <PostopCard />
    </div>
  );
}
