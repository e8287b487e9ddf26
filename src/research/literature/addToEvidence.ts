/** Adding a PubMed article to the open procedure's references. */
import type { EvidenceRef } from '../../db';
import { useStore } from '../../store';
import { writeProcedureContent } from '../contentWriter';
import { pubMedArticleUrl, type PubMedArticle } from './pubmed';

export const NO_PROCEDURE_ALERT = 'Select a procedure first.';

/** The reference an article becomes: no evidence level, the abstract as its notes. */
export function evidenceRefOf(article: PubMedArticle, now: number = Date.now()): EvidenceRef {
  return {
    id: now,
    title: article.title || '',
    authors: article.authors.map((a) => (typeof a?.name === 'string' ? a.name : '')).join(', '),
    journal: article.source || '',
    year: (article.pubdate || '').slice(0, 4),
    url: pubMedArticleUrl(article.uid),
    level: '',
    notes: article.abstract ?? '',
  };
}

/**
 * True once the article is among the open procedure's references (added now,
 * or there already, in which case nothing is written); false without an open
 * procedure or when the write was refused or failed.
 *
 * The append runs through the content writer, which applies it to the list as
 * last written: two quick adds both land, in click order, and the duplicate
 * check sees the first.
 */
export async function addArticleToEvidence(article: PubMedArticle): Promise<boolean> {
  const procId = useStore.getState().selectedProcId;
  if (!procId) {
    window.alert(NO_PROCEDURE_ALERT);
    return false;
  }
  try {
    await writeProcedureContent(procId, 'tab', { kind: 'appendRefs', refs: [evidenceRefOf(article)] });
    return true;
  } catch (e) {
    // A read-only program shows its own notice; the drawer adds no message.
    console.warn('[literature] adding the article failed:', e instanceof Error ? e.message : String(e));
    return false;
  }
}
