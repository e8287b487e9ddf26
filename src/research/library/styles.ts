/** The five looks of a library home, the same in the Evidence and the Videos library. */
import type { CSSProperties } from 'react';

const SHADOW = '0 1px 3px rgba(0,0,0,0.04)';

export const libraryHomeStyles = {
  libSearch: {
    width: '100%',
    boxSizing: 'border-box',
    padding: '9px 14px',
    fontSize: 13,
    border: '1.5px solid var(--border)',
    borderRadius: 8,
    background: 'var(--bg-hover)',
    color: 'var(--text-primary)',
  },
  libSubHeader: {
    fontSize: 11,
    fontWeight: 800,
    letterSpacing: '0.08em',
    textTransform: 'uppercase',
    color: 'var(--text-muted)',
    marginBottom: 10,
    paddingBottom: 6,
    borderBottom: '1px solid var(--border)',
  },
  libGrid: { display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))', gap: 10 },
  libCard: {
    background: 'var(--bg-white)',
    border: '1.5px solid var(--border)',
    borderRadius: 10,
    padding: '14px 16px',
    cursor: 'pointer',
    transition: 'border-color 0.15s, box-shadow 0.15s',
    boxShadow: SHADOW,
    minWidth: 0,
  },
  statChip: {
    background: 'var(--bg-white)',
    border: '1px solid var(--border)',
    borderRadius: 10,
    padding: '10px 16px',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: 2,
    boxShadow: SHADOW,
  },
} satisfies Record<string, CSSProperties>;
