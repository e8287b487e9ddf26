/** The choices of the profile form and the split of a full name into its two fields. */

export const PROFILE_ROLES = [
  'Medical Student',
  'Resident (PGY-1)',
  'Resident (PGY-2)',
  'Resident (PGY-3)',
  'Resident (PGY-4)',
  'Resident (PGY-5)',
  'Fellow',
  'Attending',
  'Other',
] as const;

export const PROFILE_SUBSPECIALTIES = [
  'Adult Reconstruction',
  'Trauma',
  'Sports Medicine',
  'Shoulder & Elbow',
  'Hand & Upper Extremity',
  'Foot & Ankle',
  'Spine',
  'Pediatric Orthopaedics',
  'Oncology',
  'General Orthopaedics',
  'Other',
] as const;

/**
 * "Ana Beth Roe" → first "Ana Beth", last "Roe": the last word is the last
 * name, the words before it (joined by single blanks) the first name.
 */
export function splitFullName(name: string | null | undefined): { first: string; last: string } {
  const words = (name ?? '').split(/\s+/).filter(Boolean);
  if (words.length === 0) return { first: '', last: '' };
  if (words.length === 1) return { first: words[0], last: '' };
  return { first: words.slice(0, -1).join(' '), last: words[words.length - 1] };
}
