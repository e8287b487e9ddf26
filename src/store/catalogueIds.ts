/**
 * Ids of catalogue records. Procedures and surgeons keep ids made from their
 * names: templates, sync and the built-in CPT reference find records by
 * them. A name with no a–z or 0–9 in it makes no usable id, so such a record
 * gets a time-and-random one instead.
 */

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/** `count` random base-36 characters. */
export function randomBase36(count: number, random: () => number = Math.random): string {
  let out = '';
  for (let i = 0; i < count; i++) out += BASE36[Math.floor(random() * 36) % 36];
  return out;
}

/** The name lower-cased, runs of white space as "_", everything but a–z, 0–9 and "_" dropped. */
export function slugOfName(name: string): string {
  return name
    .toLowerCase()
    .replace(/\s+/g, '_')
    .replace(/[^a-z0-9_]/g, '');
}

/** True when the slug holds a letter or digit (a slug of only "_" names nothing). */
const usable = (slug: string) => /[a-z0-9]/.test(slug);

export function procedureIdForName(name: string, now: number = Date.now(), random?: () => number): string {
  const slug = slugOfName(name);
  return usable(slug) ? slug : `proc_${now}_${randomBase36(5, random)}`;
}

export function surgeonIdForName(name: string, now: number = Date.now(), random?: () => number): string {
  const slug = slugOfName(name);
  return usable(slug) ? `dr_${slug}` : `dr_${now}_${randomBase36(5, random)}`;
}

export function newSubspecialtyId(now: number = Date.now(), random?: () => number): string {
  return `sub_${now}_${randomBase36(5, random)}`;
}
