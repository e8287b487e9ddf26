/** Moves within the step list, as the drag and the number field ask for them. */

/** The index a typed position moves the step at `from` to; null when nothing moves (not a number, or the same place). */
export function typedStepTarget(typed: string, from: number, count: number): number | null {
  const n = Number.parseInt(typed.trim(), 10);
  if (!Number.isFinite(n) || count <= 0) return null;
  const to = Math.min(Math.max(n - 1, 0), count - 1);
  return to === from ? null : to;
}

/** The list with the item at `from` taken out and put in at `to`. */
export function movedItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}
