/**
 * The tagger's bulk matcher, as the library writes it, with one change: a
 * sentence's candidate patterns are looked up from the words and tags it
 * holds instead of by walking every word the patterns name (thousands, for
 * every clause of every sentence). The candidates come out in the same order,
 * so the matches, and every tag set from them, are the same.
 *
 * It is put in place only over the library release it was written against.
 */

interface Pattern {
  match: string;
  needs: string[];
  wants: string[];
  minWant: number;
  minWords: number;
  ifNo?: string[];
  unTag?: unknown;
}
interface Net {
  hooks: Record<string, Pattern[]>;
  always: Pattern[];
}
type Terms = unknown[];
export interface SweepMethods {
  one: {
    cacheDoc(document: Terms[]): Set<string>[];
    match(document: Terms[], pattern: Pattern): { ptrs: number[][] };
    bulkMatch: unknown;
  };
}
interface SweepOptions {
  matchOne?: boolean;
}

export const SWEEP_WRITTEN_FOR = '14.17.0';

/**
 * A net's hooks worked out once: each hook word's place in `Object.keys`
 * order (the order the library adds candidates in), and each hook's patterns
 * with a number per pattern text, as the library keeps the first pattern of
 * each text only.
 */
interface NetIndex {
  rank: Map<string, number>;
  patterns: Pattern[][];
  ids: Int32Array[];
  /** Per pattern text: the last sentence that saw it (a counter, so no clearing between sentences). */
  seen: Int32Array;
  stamp: number;
}
const indexes = new WeakMap<Record<string, Pattern[]>, NetIndex>();

function indexOf(hooks: Record<string, Pattern[]>): NetIndex {
  let ix = indexes.get(hooks);
  if (!ix) {
    const keys = Object.keys(hooks);
    const idOf = new Map<string, number>();
    const patterns = keys.map((k) => hooks[k]);
    const ids = patterns.map((list) => Int32Array.from(list, (m) => idOf.get(m.match) ?? (idOf.set(m.match, idOf.size), idOf.size - 1)));
    ix = { rank: new Map(keys.map((k, i) => [k, i])), patterns, ids, seen: new Int32Array(idOf.size), stamp: 0 };
    indexes.set(hooks, ix);
  }
  return ix;
}

/** Whether a pattern's needs are all there, none of its "if no" words, and enough of its wants. */
function fits(obj: Pattern, haves: Set<string>): boolean {
  for (const need of obj.needs) if (!haves.has(need)) return false;
  if (obj.ifNo !== undefined) for (const no of obj.ifNo) if (haves.has(no)) return false;
  if (obj.wants.length === 0) return true;
  let found = 0;
  for (const want of obj.wants) if (haves.has(want)) found++;
  return found >= obj.minWant;
}

/**
 * The patterns each sentence may match, in the library's order: those hooked
 * on a word or tag it holds (first of each pattern text kept) that fit it, the
 * unhooked ones after; long enough for the sentence.
 */
function candidates(docCaches: Set<string>[], net: Net, document: Terms[]): Pattern[][] {
  const ix = indexOf(net.hooks);
  return docCaches.map((haves, n) => {
    const at: number[] = [];
    for (const item of haves) {
      const i = ix.rank.get(item);
      if (i !== undefined) at.push(i);
    }
    at.sort((a, b) => a - b);
    const stamp = ++ix.stamp;
    const termCount = document[n].length;
    const kept: Pattern[] = [];
    for (const i of at) {
      const list = ix.patterns[i];
      const ids = ix.ids[i];
      for (let j = 0; j < list.length; j++) {
        if (ix.seen[ids[j]] === stamp) continue;
        ix.seen[ids[j]] = stamp;
        const m = list[j];
        if (termCount >= m.minWords && fits(m, haves)) kept.push(m);
      }
    }
    for (const m of net.always) if (termCount >= m.minWords) kept.push(m);
    return kept;
  });
}

function runMatch(maybeList: Pattern[][], document: Terms[], methods: SweepMethods, opts: SweepOptions) {
  const results: (Pattern & { pointer: number[] })[] = [];
  for (let n = 0; n < maybeList.length; n += 1) {
    for (const m of maybeList[n]) {
      const res = methods.one.match([document[n]], m);
      if (res.ptrs.length > 0) {
        for (const ptr of res.ptrs) {
          ptr[0] = n;
          const todo = Object.assign({}, m, { pointer: ptr });
          if (m.unTag !== undefined) todo.unTag = m.unTag;
          results.push(todo);
        }
        if (opts.matchOne === true) return [results[0]];
      }
    }
  }
  return results;
}

function sweep(document: Terms[], net: Net, methods: SweepMethods, opts: SweepOptions = {}) {
  return runMatch(candidates(methods.one.cacheDoc(document), net, document), document, methods, opts);
}

/** Puts the faster matcher in place of the library's when the release is the one it copies. */
export function installSweep(nlp: { version?: string; methods(): SweepMethods }): boolean {
  if (nlp.version !== SWEEP_WRITTEN_FOR) return false;
  nlp.methods().one.bulkMatch = sweep;
  return true;
}
