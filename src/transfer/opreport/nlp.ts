/**
 * Person names from an English NLP tagger that runs in the page. The library
 * is loaded on first use and shared; a failed load is tried again next time,
 * and until then the rules alone decide.
 */
interface NlpView {
  people(): { out(format: 'array'): string[] };
}
type Nlp = (text: string) => NlpView;

let loading: Promise<Nlp> | null = null;

export function loadNlp(): Promise<Nlp> {
  loading ??= import('compromise').then((m) => ((m as { default?: Nlp }).default ?? (m as unknown as Nlp)));
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

/** The person names the tagger reads in the text, as written there. */
export async function findPersonNamesWithNlp(text: string): Promise<string[]> {
  let nlp: Nlp;
  try {
    nlp = await loadNlp();
  } catch (e) {
    console.warn('[OpReport] name tagger could not be loaded, using the rules only:', e instanceof Error ? e.message : String(e));
    return [];
  }
  // Placeholders read as nothing; line breaks end a phrase.
  const plain = text.replace(/\[REDACTED(?:-[A-Z]+)?\]/g, ' ').replace(/\r?\n/g, '.\n');
  return [...new Set(nlp(plain).people().out('array'))];
}
