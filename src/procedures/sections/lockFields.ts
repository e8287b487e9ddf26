/**
 * The lock field ids of the procedure tabs, all under entity "procedure" and
 * the open procedure's id. Preference fields carry the operating surgeon's id
 * (the empty text when none), so two surgeons' copies lock apart.
 */
export type XrayNotesField = 'xray_preop_notes' | 'xray_intraop_notes' | 'xray_postop_notes';

export type LockPlace =
  | { kind: 'setup' }
  | { kind: 'draping' }
  | { kind: 'shared'; field: 'indications' | 'contraindications' }
  | { kind: 'step'; id?: number | string | null; index: number }
  | { kind: 'instrument'; id?: number | string | null; index: number }
  | { kind: 'implant'; id: number | string }
  | { kind: 'xray'; field: XrayNotesField };

const present = (id: unknown): id is number | string => id !== null && id !== undefined && id !== '';

export function lockFieldFor(place: LockPlace, surgeonId: string | null | undefined): string {
  const surgeon = surgeonId ?? '';
  switch (place.kind) {
    case 'setup':
    case 'draping':
      return `${surgeon}:${place.kind}`;
    case 'shared':
      return `shared:${place.field}`;
    case 'step':
      return `step:${present(place.id) ? place.id : place.index}`;
    case 'instrument':
      return `${surgeon}:instrument:${present(place.id) ? place.id : place.index}`;
    case 'implant':
      return `${surgeon}:implant:${place.id}`;
    case 'xray':
      return `${surgeon}:${place.field}`;
  }
}
