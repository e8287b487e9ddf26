/**
 * Person names from an English NLP tagger that runs in the page. The library
 * is loaded on first use and shared; a failed load is tried again next time,
 * and until then the rules alone decide.
 */
import { installSweep, type SweepMethods } from './nlpSweep';

interface NlpTerm {
  pre: string;
  text: string;
  post: string;
}
type Document = NlpTerm[][];
interface NlpView {
  people(): { out(format: 'array'): string[] };
  compute(hooks: readonly string[]): NlpView;
}
interface NlpWorld {
  hooks: readonly string[];
  model: unknown;
  methods: {
    one: {
      tokenize: {
        splitSentences(text: string, world: NlpWorld): string[];
        splitTerms(sentence: string, model: unknown): string[];
        splitWhitespace(term: string, model: unknown): NlpTerm;
      };
    };
  };
}
interface Nlp {
  (text: string): NlpView;
  world(): NlpWorld;
  version?: string;
  methods(): SweepMethods;
}

let loading: Promise<Nlp> | null = null;
let loaded = false;

export function loadNlp(): Promise<Nlp> {
  loading ??= import('compromise').then((m) => {
    const nlp = (m as { default?: Nlp }).default ?? (m as unknown as Nlp);
    installSweep(nlp);
    loaded = true;
    return nlp;
  });
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

/** Whether the tagger is loaded: a redaction started now reads names with it. */
export const nlpLoaded = (): boolean => loaded;

/**
 * The tagger over the sentences `keep` accepts, read as `nlp(text)` reads
 * them (the same split into sentences and words, every pass in its order).
 * Its taggers never look past one sentence, so leaving out sentences (those
 * `keep` turns down, and repeats of one already read) changes nothing in the
 * others; the chunker's pass is left out as names do not use it.
 */
function tagSentences(nlp: Nlp, text: string, keep: (sentence: string) => boolean): NlpView {
  const world = nlp.world();
  const { splitSentences, splitTerms, splitWhitespace } = world.methods.one.tokenize;
  // A sentence written twice gives the same names twice: it is tagged once.
  const document = [...new Set(splitSentences(text, world))]
    .filter(keep)
    .map((sentence) => splitTerms(sentence, world.model).map((term) => splitWhitespace(term, world.model)));
  if (!document.length) return nlp('');
  const View = nlp('').constructor as new (document: Document) => NlpView;
  return new View(document).compute(['normal', ...world.hooks.filter((hook) => hook !== 'chunks')]);
}

/**
 * The person names the tagger reads in the text, as written there. Sentences
 * `mayName` turns down are not tagged: it must only turn down a sentence none
 * of whose names the caller would keep.
 */
export async function findPersonNamesWithNlp(text: string, mayName: (sentence: string) => boolean = () => true): Promise<string[]> {
  let nlp: Nlp;
  try {
    nlp = await loadNlp();
  } catch (e) {
    console.warn('[OpReport] name tagger could not be loaded, using the rules only:', e instanceof Error ? e.message : String(e));
    return [];
  }
  // Placeholders read as nothing; line breaks end a phrase.
  const plain = text.replace(/\[REDACTED(?:-[A-Z]+)?\]/g, ' ').replace(/\r?\n/g, '.\n');
  return [...new Set(tagSentences(nlp, plain, mayName).people().out('array'))];
}
