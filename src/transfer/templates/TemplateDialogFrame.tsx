/** The frame both template dialogs share: title, subtitle, red error box, body and footer; Escape closes when idle. */
import { useEffect, useId, useRef, type CSSProperties, type ReactNode } from 'react';

export interface TemplateDialogFrameProps {
  title: string;
  subtitle: string;
  error: string | null;
  busy: boolean;
  onClose(): void;
  footer: ReactNode;
  children: ReactNode;
  className?: string;
  style?: CSSProperties;
}

export function TemplateDialogFrame({ title, subtitle, error, busy, onClose, footer, children, className, style }: TemplateDialogFrameProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  // Keyboard users start inside the dialog, not on the page button behind it.
  useEffect(() => box.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !busy) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);

  return (
    <div className="tpl-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div ref={box} tabIndex={-1} role="dialog" aria-modal="true" aria-labelledby={titleId} className={`tpl-dialog ${className ?? ''}`} style={style}>
        <header className="tpl-dialog-head">
          <div>
            <h2 id={titleId}>{title}</h2>
            <p>{subtitle}</p>
          </div>
          <button type="button" className="tpl-dialog-close" aria-label="Close" title="Close" onClick={onClose} disabled={busy}>
            ✕
          </button>
        </header>
        {error && (
          <div className="tpl-dialog-error" role="alert">
            {error}
          </div>
        )}
        <div className="tpl-dialog-body">{children}</div>
        <footer className="tpl-dialog-foot">{footer}</footer>
      </div>
    </div>
  );
}

/** One of the two large choices of a dialog's first step. */
export function DialogChoice({ title, description, onClick, icon }: { title: string; description: string; onClick(): void; icon: ReactNode }) {
  return (
    <button type="button" className="tpl-choice" onClick={onClick}>
      <span className="tpl-choice-icon" aria-hidden="true">
        {icon}
      </span>
      <span className="tpl-choice-text">
        <strong>{title}</strong>
        <span>{description}</span>
      </span>
    </button>
  );
}

/** The "done" step of a dialog: a check mark, a heading and one line. */
export function DialogDone({ title, line }: { title: string; line: string }) {
  return (
    <div className="tpl-done" role="status">
      <span className="tpl-done-mark" aria-hidden="true">
        ✓
      </span>
      <strong>{title}</strong>
      <span>{line}</span>
    </div>
  );
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
export const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback);

export interface OptionSelectProps {
  id: string;
  label: string;
  emptyLabel: string;
  value: string;
  options: { id: string; name: string }[];
  disabled?: boolean;
  onChange(value: string): void;
}

/** A plain select of named rows with an empty first entry; its label is its accessible name. */
export function OptionSelect({ id, label, emptyLabel, value, options, disabled, onChange }: OptionSelectProps) {
  return (
    <select id={id} aria-label={label} className="tpl-select" value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      <option value="">{emptyLabel}</option>
      {options.map((o) => (
        <option key={o.id} value={o.id}>
          {o.name}
        </option>
      ))}
    </select>
  );
}
