/**
 * The CPT codes proposed for a new procedure's name: matched again on each
 * change of the name, only the codes the name names exactly ticked to start
 * with (the others stay offered, unticked); the box lists them as
 * checkboxes (code in bold, " — ", descriptor).
 */
import { useState } from 'react';
import type { CptCode } from '../db';
import { exactCptCodesForName, matchCptCodesForName } from '../lib/cpt';

export interface MatchedCptCodesState {
  matches: CptCode[];
  ticked: ReadonlySet<string>;
  /** Matches the codes for the typed name (trimmed) and ticks those it names exactly. */
  matchName(name: string): void;
  toggle(code: string): void;
  /** The ticked matches, as a new procedure stores them. */
  chosen(): CptCode[];
  reset(): void;
}

export function useMatchedCptCodes(): MatchedCptCodesState {
  const [matches, setMatches] = useState<CptCode[]>([]);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  return {
    matches,
    ticked,
    matchName: (name) => {
      const found = matchCptCodesForName(name.trim());
      setMatches(found);
      setTicked(exactCptCodesForName(name.trim()));
    },
    toggle: (code) =>
      setTicked((t) => {
        const next = new Set(t);
        if (next.has(code)) next.delete(code);
        else next.add(code);
        return next;
      }),
    chosen: () => matches.filter((c) => ticked.has(c.code)).map((c) => ({ code: c.code, name: c.name })),
    reset: () => {
      setMatches([]);
      setTicked(new Set());
    },
  };
}

/**
 * The "Matched CPT Codes" box; nothing when no code matched. Its layout hangs
 * on the matches alone, never on focus, hover or the name field's state: a
 * plain title line above a list that scrolls inside a fixed gutter, so a
 * button under it never moves between the press and the click.
 */
export function MatchedCptCodes({ state, className = 'cpt-match-box' }: { state: MatchedCptCodesState; className?: string }) {
  if (state.matches.length === 0) return null;
  return (
    <div className={className} role="group" aria-label="Matched CPT Codes">
      <div className="cpt-match-title" aria-hidden="true">
        Matched CPT Codes
      </div>
      <div className="cpt-match-list">
        {state.matches.map((c) => (
          <label key={c.code} className="cpt-match-choice">
            <input type="checkbox" checked={state.ticked.has(c.code)} onChange={() => state.toggle(c.code)} />
            <span>
              <strong>{c.code}</strong>
              {' — '}
              {c.name}
            </span>
          </label>
        ))}
      </div>
    </div>
  );
}
