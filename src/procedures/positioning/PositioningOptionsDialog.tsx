/** Edits the preset lists of the positioning drop-downs: one category, or all four. */
import { useState } from 'react';
import { UnsavedChangesPrompt } from '../../ui/UnsavedChangesPrompt';
import {
  DEFAULT_POSITIONING_OPTIONS,
  loadPositioningOptions,
  POSITIONING_CATEGORIES,
  POSITIONING_HEADINGS,
  POSITIONING_OPTIONS_EVENT,
  savePositioningOptions,
  withAddedOption,
  type PositioningCategory,
  type PositioningOptions,
} from './options';

export interface PositioningOptionsDialogProps {
  onClose: () => void;
  sectionKey?: PositioningCategory | null;
}

export function PositioningOptionsDialog({ onClose, sectionKey = null }: PositioningOptionsDialogProps) {
  const [options, setOptions] = useState<PositioningOptions>(() => loadPositioningOptions());
  const [drafts, setDrafts] = useState<Partial<Record<PositioningCategory, string>>>({});
  const [asking, setAsking] = useState(false);
  const shown = sectionKey ? [sectionKey] : POSITIONING_CATEGORIES;

  const change = (category: PositioningCategory, list: readonly string[]) => {
    const next = { ...options, [category]: [...list] };
    setOptions(next);
    savePositioningOptions(next);
    window.dispatchEvent(new Event(POSITIONING_OPTIONS_EVENT));
  };
  const add = (category: PositioningCategory) => {
    const list = withAddedOption(options[category], drafts[category] ?? '');
    if (list !== options[category]) change(category, list);
    setDrafts((d) => ({ ...d, [category]: '' }));
  };
  const tryClose = () => {
    if (shown.some((c) => (drafts[c] ?? '').trim() !== '')) setAsking(true);
    else onClose();
  };

  const heading = sectionKey ? POSITIONING_HEADINGS[sectionKey] : null;
  return (
    <div className="modal-backdrop positioning-options-backdrop" onClick={(e) => e.target === e.currentTarget && tryClose()}>
      <div className="modal positioning-options-dialog" role="dialog" aria-modal="true" aria-label={heading ? `Edit ${heading} Options` : 'Positioning Details'}>
        <div className="positioning-options-head">
          <div>
            <h2>{heading ? `Edit ${heading} Options` : 'Positioning Details'}</h2>
            <p className="positioning-options-sub">
              {heading
                ? `Manage the reusable ${heading.toLowerCase()} choices for this dropdown.`
                : 'Edit the options available in each positioning dropdown.'}
            </p>
          </div>
          <button type="button" className="icon-button" aria-label="Close" onClick={tryClose}>
            ✕
          </button>
        </div>
        <div className="positioning-options-body">
          {shown.map((c) => {
            const name = POSITIONING_HEADINGS[c];
            const draft = drafts[c] ?? '';
            return (
              <section key={c} className="positioning-options-category" aria-label={name}>
                <div className="positioning-options-category-head">
                  <h3>{name}</h3>
                  <button type="button" className="link-button" title="Restore defaults" onClick={() => change(c, DEFAULT_POSITIONING_OPTIONS[c])}>
                    Reset to defaults
                  </button>
                </div>
                {options[c].length === 0 ? <p className="positioning-options-empty">No items. Add one below.</p> : null}
                <ul className="positioning-options-list">
                  {options[c].map((item, i) => (
                    <li key={`${i}:${item}`}>
                      <span>{item}</span>
                      <button
                        type="button"
                        className="remove-x"
                        title="Remove"
                        aria-label={`Remove ${item}`}
                        onClick={() => change(c, options[c].filter((_, j) => j !== i))}
                      >
                        ×
                      </button>
                    </li>
                  ))}
                </ul>
                <div className="positioning-options-add">
                  <input
                    value={draft}
                    placeholder={`Add ${name.toLowerCase()} option…`}
                    onChange={(e) => setDrafts((d) => ({ ...d, [c]: e.target.value }))}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        add(c);
                      }
                    }}
                  />
                  <button type="button" className="btn" disabled={draft.trim() === ''} onClick={() => add(c)}>
                    + Add
                  </button>
                </div>
              </section>
            );
          })}
        </div>
        <div className="positioning-options-foot">
          <button type="button" className="btn btn-primary" onClick={onClose}>
            Done
          </button>
        </div>
        {asking ? <UnsavedChangesPrompt onStay={() => setAsking(false)} onLeave={onClose} /> : null}
      </div>
    </div>
  );
}
