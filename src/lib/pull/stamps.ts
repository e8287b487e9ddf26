/**
 * Cloud `updated_at` stamps. The service answers ISO texts whose fraction has
 * 0 to 6 digits and whose zone is "Z" or an offset, so two stamps of one
 * instant can differ as text; they are compared by their instant, to the
 * microsecond.
 */

const ISO = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

/** Microseconds since the epoch as a bigint, or null for a text that is no stamp. */
export function stampMicros(text: unknown): bigint | null {
  if (typeof text !== 'string') return null;
  const m = ISO.exec(text.trim());
  if (!m) return null;
  let zone = m[4] ?? 'Z';
  if (/^[+-]\d{2}$/.test(zone)) zone += ':00';
  else if (/^[+-]\d{4}$/.test(zone)) zone = `${zone.slice(0, 3)}:${zone.slice(3)}`;
  const seconds = Date.parse(`${m[1]}T${m[2]}${zone.toUpperCase()}`);
  if (!Number.isFinite(seconds)) return null;
  const fraction = (m[3] ?? '').padEnd(6, '0').slice(0, 6);
  return BigInt(seconds) * 1000n + BigInt(fraction);
}

/** Orders two stamps by their instant; a text that is no stamp sorts first. */
export function compareStamps(a: string | null | undefined, b: string | null | undefined): number {
  const x = stampMicros(a);
  const y = stampMicros(b);
  if (x === null || y === null) return x === y ? 0 : x === null ? -1 : 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The later of two stamps (either may be missing). */
export function laterStamp(a: string | null | undefined, b: string | null | undefined): string | null {
  if (!a || stampMicros(a) === null) return b && stampMicros(b) !== null ? b : null;
  if (!b || stampMicros(b) === null) return a;
  return compareStamps(a, b) >= 0 ? a : b;
}
