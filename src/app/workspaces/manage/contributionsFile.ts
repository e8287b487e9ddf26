/** The file of a member's own contributions to a program, and the dialog's short relative times. */
import type { ContributionsExport } from '../../../transfer/programCopy';

export interface ContributionsFile {
  format: 'selvane.contributions';
  version: 1;
  exportedAt: string;
  workspace: { id: string; name: string };
  items: { entity: string; label: string; publishedAt: string; bundle: unknown }[];
}

export function buildContributionsFile(workspace: { id: string; name: string }, result: ContributionsExport, now: Date = new Date()): ContributionsFile {
  return {
    format: 'selvane.contributions',
    version: 1,
    exportedAt: now.toISOString(),
    workspace: { id: workspace.id, name: workspace.name },
    items: result.bundles.map((b) => ({ entity: b.entity, label: b.label, publishedAt: b.publishedAt, bundle: b.bundle })),
  };
}

/** "<program>_my_contributions_<YYYY-MM-DD>.kzbundle", the program name reduced to letters, digits, "_" and "-". */
export function contributionsFileName(programName: string, now: Date = new Date()): string {
  const safe = programName.replace(/[^A-Za-z0-9_-]+/g, '_').replace(/^_+|_+$/g, '') || 'program';
  return `${safe}_my_contributions_${now.toISOString().slice(0, 10)}.kzbundle`;
}

/** The notice after a saved export. */
export function exportNotice(exported: number, missing: number): string {
  let text = `Exported ${exported} item${exported === 1 ? '' : 's'}`;
  if (missing > 0) text += ` — ${missing} could not be read (deleted since you published ${missing === 1 ? 'it' : 'them'})`;
  return `${text}. Import it from Templates in your own vault.`;
}

/** "just now", "<m>m ago", "<h>h ago" or "<d>d ago"; empty for an unparsable time. */
export function formatShortAgo(time: string | null | undefined, now: number = Date.now()): string {
  const t = time ? Date.parse(time) : NaN;
  if (Number.isNaN(t)) return '';
  const seconds = Math.max(0, Math.round((now - t) / 1000));
  if (seconds < 60) return 'just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.round(hours / 24)}d ago`;
}
