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

/** Each word of a net's hooks with its place in `Object.keys` order, the order the library adds candidates in. */
const ranks = new WeakMap<Record<string, Pattern[]>, { rank: Map<string, number>; keys: string[] }>();

function rankOf(hooks: Record<string, Pattern[]>) {
  let r = ranks.get(hooks);
  if (!r) {
    const keys = Object.keys(hooks);
    r = { rank: new Map(keys.map((k, i) => [k, i])), keys };
    ranks.set(hooks, r);
  }
  return r;
}

/** The patterns a sentence may match: those hooked on a word or tag it holds, first of each pattern kept. */
function getHooks(docCaches: Set<string>[], hooks: Record<string, Pattern[]>): Pattern[][] {
  const { rank, keys } = rankOf(hooks);
  return docCaches.map((set) => {
    const at: number[] = [];
    for (const item of set) {
      const i = rank.get(item);
      if (i !== undefined) at.push(i);
    }
    at.sort((a, b) => a - b);
    const maybe: Pattern[] = [];
    const already: Record<string, boolean> = {};
    for (const i of at) {
      for (const m of hooks[keys[i]]) {
        if (typeof already[m.match] === 'boolean') continue;
        already[m.match] = true;
        maybe.push(m);
      }
    }
    return maybe;
  });
}

/** Patterns whose needs are all there, whose "if no" words are not, with enough of their wants, the unhooked ones after; long enough for the sentence. */
function trimDown(maybeList: Pattern[][], docCache: Set<string>[], document: Terms[], always: Pattern[]): Pattern[][] {
  return maybeList.map((list, n) => {
    const haves = docCache[n];
    const kept = list.filter(
      (obj) =>
        obj.needs.every((need) => haves.has(need)) &&
        !(obj.ifNo !== undefined && obj.ifNo.some((no) => haves.has(no))) &&
        (obj.wants.length === 0 || obj.wants.filter((str) => haves.has(str)).length >= obj.minWant),
    );
    const all = always.length > 0 ? kept.concat(always) : kept;
    const termCount = document[n].length;
    return all.filter((o) => termCount >= o.minWords);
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
  const docCache = methods.one.cacheDoc(document);
  const maybeList = trimDown(getHooks(docCache, net.hooks), docCache, document, net.always);
  return runMatch(maybeList, document, methods, opts);
}

/** Puts the faster matcher in place of the library's when the release is the one it copies. */
export function installSweep(nlp: { version?: string; methods(): SweepMethods }): boolean {
  if (nlp.version !== SWEEP_WRITTEN_FOR) return false;
  nlp.methods().one.bulkMatch = sweep;
  return true;
}
