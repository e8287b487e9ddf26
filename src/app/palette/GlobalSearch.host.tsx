/**
 * The command palette over the global search's bench library, for the
 * benchmarks in the real window: a workspace vault holding `procedures`
 * procedures (default 1,000; see lib/testing/searchBenchLibrary.ts), written
 * on the first load of a home and kept there, its lists in the store, the
 * search index built, and the palette open. `data-bench-ready` shows when all
 * is in place; the store is reachable as `window.__selvaneStore` and the
 * vault's repositories as `window.__benchDb`, the search's two steps as
 * `window.__benchSearch`.
 */
import { useEffect, useState } from 'react';
import * as db from '../../db';
import { searchLibrary } from '../../lib/globalSearch';
import { currentSearchRows, noteSearchWrites, prepareSearchIndex } from '../../lib/searchIndex';
import { writeSearchBenchLibrary } from '../../lib/testing/searchBenchLibrary';
import { loadSearchLists } from '../../lib/testing/searchVault';
import { useStore } from '../../store';
import type { HostProps } from '../../testing/host/main';
import { CommandPalette } from './CommandPalette';

type State = { step: string } | { ready: true; seeded: boolean } | { error: string };

export default function GlobalSearchHost({ params }: HostProps) {
  const size = Number(params.get('procedures') ?? 1000);
  const [state, setState] = useState<State>({ step: 'Opening the vault…' });
  useEffect(() => {
    Object.assign(window, { __selvaneStore: useStore, __benchDb: db, __benchSearch: { currentSearchRows, searchLibrary, noteSearchWrites } });
    let live = true;
    const show = (s: State) => live && setState(s);
    (async () => {
      db.setVaultPassphrase('bench-device-secret');
      await db.initDB({ kind: 'workspace', workspaceId: `search-bench-${size}`, userId: 'bench-user' });
      const held = (await db.getAllNotePages()).length;
      const seeded = held === 0;
      if (seeded) {
        show({ step: 'Writing the library…' });
        await writeSearchBenchLibrary(size, 8);
      } else if (held !== Math.round((200 * size) / 1000)) {
        throw new Error(`the vault holds an unfinished library (${held} note pages)`);
      }
      await loadSearchLists();
      show({ step: 'Building the search index…' });
      await prepareSearchIndex();
      useStore.setState({ globalSearchOpen: true });
      show({ ready: true, seeded });
    })().catch((e: unknown) => show({ error: e instanceof Error ? e.message : String(e) }));
    return () => {
      live = false;
    };
  }, [size]);
  if ('error' in state) return <p role="alert">{state.error}</p>;
  if ('step' in state) return <p>{state.step}</p>;
  return (
    <div data-bench-ready="" data-seeded={state.seeded ? 'yes' : 'no'}>
      <CommandPalette />
    </div>
  );
}
