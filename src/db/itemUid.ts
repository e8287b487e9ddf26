/**
 * The stable id of a list item (a step, an implant, a case-cart entry),
 * shared by every device of the account through the item's cloud row
 * ("<procedure>__<surgeon>__<uid>"). New items get a random one; it never
 * looks like a number, the ids the rows of older devices carry.
 */
export function newItemUid(): string {
  const bytes = new Uint8Array(10);
  crypto.getRandomValues(bytes);
  return `u${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

/** The item's id when it has one (a text that is not empty), else null. */
export function itemUidOf(item: unknown): string | null {
  const v = item && typeof item === 'object' ? (item as { uid?: unknown }).uid : undefined;
  return typeof v === 'string' && v !== '' ? v : null;
}

/** The list with every item that has no id given a new one (the same list when all have one). */
export function withItemUids<T extends object>(items: readonly T[]): T[] {
  if (items.every((i) => itemUidOf(i) !== null)) return items as T[];
  return items.map((i) => (itemUidOf(i) !== null ? i : { ...i, uid: newItemUid() }));
}
