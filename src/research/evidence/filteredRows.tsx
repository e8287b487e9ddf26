/**
 * Rows of a filtered list that stay mounted while the filter hides them.
 * The list, built once per change of its data, is handed back to React
 * unchanged on a keystroke; each row follows the keys shown in a small store
 * and only flips its own `hidden`. Drawing or removing hundreds of cards per
 * keystroke is what made the search slow.
 */
import { memo, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

type Key = string | number;

class ShownKeys {
  private listeners = new Set<() => void>();

  constructor(private keys: ReadonlySet<Key>) {}

  set(keys: ReadonlySet<Key>): void {
    if (keys === this.keys) return;
    this.keys = keys;
    for (const listener of this.listeners) listener();
  }

  has = (key: Key): boolean => this.keys.has(key);

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
}

/** The store of the keys shown now; every row of the list takes it. */
export function useShownKeys(keys: ReadonlySet<Key>): ShownKeys {
  const [store] = useState(() => new ShownKeys(keys));
  // Before paint, so a row never shows for a frame under a filter that hides it.
  useLayoutEffect(() => store.set(keys), [store, keys]);
  return store;
}

export const FilteredRow = memo(function FilteredRow({ shown, rowKey, children }: { shown: ShownKeys; rowKey: Key; children: ReactNode }) {
  const row = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const follow = () => {
      const hide = !shown.has(rowKey);
      if (row.current && row.current.hidden !== hide) row.current.hidden = hide;
    };
    follow();
    return shown.subscribe(follow);
  }, [shown, rowKey]);
  return (
    <div ref={row} className="evidence-row" hidden={!shown.has(rowKey)}>
      {children}
    </div>
  );
});
