// stand-in: the template records and their import come with the templates work; only the shapes used here.
import type { Implant, MediaItem, Procedure, ProcedureOverride, ProcedureStep, SharedContent, Subspecialty } from '../../db';
import type { TemplateImportResult } from '../../store';

export type ImportMode = 'replace' | 'fill';
export interface SurgeonChoice {
  action?: 'keep' | 'replace' | 'append';
  photo?: 'mine' | 'theirs';
}
export interface SurgeonTemplateData {
  surgeon_id: string;
  surgeon_name: string;
  override: ProcedureOverride | null;
  steps: ProcedureStep[];
  instruments: { name: string; category: string | null }[];
  implants: Implant[];
  specialty_names?: string[];
  surgeon_photo?: string;
  surgeon_photo_name?: string;
}
export interface TemplateRecord {
  id?: string;
  name: string;
  shared_content: Partial<SharedContent>;
  surgeon_data: SurgeonTemplateData[];
  media: Pick<MediaItem, 'file_name'>[];
  skipped_videos?: number;
}
const missing = () => new Error('Template import is not available in this build.');
export async function buildProcedureTemplate(_p: Procedure, _s: readonly Subspecialty[], _n: ReadonlyMap<string, string>): Promise<TemplateRecord> {
  throw missing();
}
export async function importTemplates(
  _files: readonly unknown[],
  _o: { awaitMedia?: boolean; mode?: ImportMode; surgeonChoices?: Record<string, SurgeonChoice> | null } = {},
): Promise<TemplateImportResult> {
  throw missing();
}
export async function importSurgeonPhoto(_id: string, _b: string, _n: string, _keep = false): Promise<boolean> {
  throw missing();
}
export function conflictingPreferenceFields(_mine: Record<string, unknown> | null, _theirs: Record<string, unknown> | null): string[] {
  throw missing();
}
