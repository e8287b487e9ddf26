/** The named looks of the Evidence library: its home, the procedure view and the custom section page. */
import type { CSSProperties } from 'react';
import { libraryHomeStyles } from '../library/styles';

const border = '1px solid var(--border)';
const primaryBtn: CSSProperties = {
  padding: '7px 14px',
  background: 'var(--accent)',
  border: 'none',
  borderRadius: 7,
  color: '#fff',
  fontSize: 13,
  fontWeight: 600,
  whiteSpace: 'nowrap',
  cursor: 'pointer',
};
const smallBtn = (color: string, borderColor = color): CSSProperties => ({
  fontSize: 12,
  color,
  border: `1px solid ${borderColor}`,
  borderRadius: 5,
  padding: '3px 10px',
  background: 'transparent',
  cursor: 'pointer',
  whiteSpace: 'nowrap',
});
const iconBtn: CSSProperties = {
  background: 'transparent',
  border,
  borderRadius: 6,
  fontSize: 13,
  color: 'var(--text-muted)',
  padding: '3px 8px',
  lineHeight: 1,
  cursor: 'pointer',
};

export const evidenceLibraryStyles = {
  ...libraryHomeStyles,
  backBar: { display: 'flex', alignItems: 'center', gap: 10, padding: '10px 20px', background: 'var(--bg-hover)', borderBottom: border, flexShrink: 0 },
  backBtn: { background: 'transparent', border, borderRadius: 6, padding: '5px 12px', fontSize: 12, fontWeight: 600, color: 'var(--text-secondary)', flexShrink: 0, cursor: 'pointer' },
  breadcrumb: { display: 'flex', alignItems: 'center', minWidth: 0, flex: 1 },
  breadSub: { fontSize: 12, color: 'var(--text-muted)', whiteSpace: 'nowrap' },
  breadProc: { fontSize: 13, fontWeight: 700, color: 'var(--text-primary)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' },
  pubmedBtn: {
    fontSize: 11,
    fontWeight: 600,
    padding: '4px 10px',
    borderRadius: 5,
    border: '1px solid var(--accent-text)',
    color: 'var(--accent-text)',
    background: 'var(--accent-light)',
    whiteSpace: 'nowrap',
    cursor: 'pointer',
  },
  actionBar: { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, padding: '12px 20px', borderBottom: border },
  primaryBtn,
  secondaryBtn: { ...primaryBtn, background: 'var(--bg-white)', border, color: 'var(--text-primary)' },
  citeInput: { flex: 1, minWidth: 120, padding: '7px 10px', fontSize: 12, borderRadius: 6, border, background: 'var(--bg-white)', color: 'var(--text-primary)' },
  citeBtn: { padding: '7px 12px', background: '#0f766e', border: 'none', borderRadius: 6, color: '#fff', fontSize: 12, fontWeight: 600, whiteSpace: 'nowrap', cursor: 'pointer' },
  tabBar: { display: 'flex', borderBottom: border, padding: '0 20px' },
  tabItem: {
    padding: '9px 14px',
    fontSize: 13,
    fontWeight: 500,
    color: 'var(--text-secondary)',
    borderBottom: '2px solid transparent',
    whiteSpace: 'nowrap',
    userSelect: 'none',
    transition: 'color 0.15s, border-color 0.15s',
    cursor: 'pointer',
    background: 'none',
    borderTop: 'none',
    borderLeft: 'none',
    borderRight: 'none',
  },
  tabItemActive: { color: 'var(--accent-text)', borderBottomColor: 'var(--accent-text)', fontWeight: 600 },
  emptyCard: { textAlign: 'center', padding: '48px 20px', border: '1.5px dashed var(--border)', borderRadius: 12, color: 'var(--text-muted)' },
  paperRow: { display: 'flex', alignItems: 'center', gap: 12, padding: '10px 14px', background: 'var(--bg-hover)', border, borderRadius: 9 },
  previewBtn: smallBtn('#7c3aed'),
  stopPreviewBtn: { ...smallBtn('#64748b', 'var(--border)'), background: 'var(--bg-hover)' },
  downloadBtn: { ...smallBtn('#059669'), fontSize: 13, padding: '3px 8px' },
  openBtn: smallBtn('var(--accent-text)'),
  iconBtn,
  iconBtnDanger: { ...iconBtn, color: '#dc2626' },
  refCard: { background: 'var(--bg-white)', border, borderRadius: 10, padding: '14px 16px', boxShadow: '0 1px 3px rgba(0,0,0,0.04)' },
  form: { background: 'var(--bg-hover)', border, borderRadius: 10, padding: 16, marginBottom: 16 },
  formTitle: { fontSize: 13, fontWeight: 700, color: 'var(--text-primary)', marginBottom: 12 },
  label: { display: 'block', fontSize: 11, fontWeight: 600, textTransform: 'uppercase', letterSpacing: '0.05em', color: 'var(--text-muted)', marginBottom: 4 },
  input: { width: '100%', boxSizing: 'border-box', padding: '7px 10px', fontSize: 13, borderRadius: 6, border, background: 'var(--bg-white)', color: 'var(--text-primary)' },
  notesArea: {
    width: '100%',
    boxSizing: 'border-box',
    padding: '10px 12px',
    fontSize: 13,
    lineHeight: 1.7,
    resize: 'vertical',
    borderRadius: 8,
    border,
    background: 'var(--bg-hover)',
    color: 'var(--text-primary)',
  },
} satisfies Record<string, CSSProperties>;

// Numbers React writes without "px".
const UNITLESS = new Set(['fontWeight', 'lineHeight', 'opacity', 'zIndex', 'flex', 'flexGrow', 'flexShrink', 'order']);

/**
 * A look of the table as a style-sheet rule, for looks repeated on every row
 * of a long list: one class rule costs the page far less to apply than the
 * same inline style written out on each row.
 */
export function cssRule(selector: string, style: CSSProperties): string {
  const body = Object.entries(style)
    .map(([name, value]) => `${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}: ${typeof value === 'number' && !UNITLESS.has(name) ? `${value}px` : String(value)}`)
    .join('; ');
  return `${selector} { ${body}; }`;
}
