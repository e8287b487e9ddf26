/** A collapsible card for one section of a procedure, badged as shared or as the surgeon's own preference. */
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import './sectionCard.css';

export type BadgeType = 'shared' | 'override';

export interface SectionCardProps {
  title: ReactNode;
  badge?: string | null;
  badgeType?: BadgeType | string;
  children?: ReactNode;
  defaultOpen?: boolean;
  headerExtra?: ReactNode;
}

export function SectionCard({ title, badge, badgeType = 'shared', children, defaultOpen = true, headerExtra }: SectionCardProps) {
  const [open, setOpen] = useState(defaultOpen);
  const toggle = () => setOpen((o) => !o);
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      toggle();
    }
  };
  const kind = badgeType === 'override' ? 'override' : 'shared';
  return (
    <section className={`section-card${open ? ' open' : ''}`}>
      <div className="section-card-header" role="button" tabIndex={0} aria-expanded={open} onClick={toggle} onKeyDown={onKey}>
        <h3 className="section-card-title">{title}</h3>
        {badge ? <span className={`section-badge ${kind}`}>{badge}</span> : null}
        {headerExtra ? (
          // The extra controls keep their own clicks and keys.
          <span className="section-card-extra" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
            {headerExtra}
          </span>
        ) : null}
        <span className="section-card-chevron" aria-hidden="true">
          ▾
        </span>
      </div>
      {open ? <div className="section-card-body">{children}</div> : null}
    </section>
  );
}
