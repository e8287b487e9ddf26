/** One PubMed result: title, authors and journal, the abstract on demand, open and add. */
import { useState } from 'react';
import { authorLine, type PubMedArticle } from './pubmed';

export interface PubMedArticleCardProps {
  article: PubMedArticle;
  onOpen(uid: string): void;
  onAddToEvidence(article: PubMedArticle): void;
  added: boolean;
}

export function PubMedArticleCard({ article, onOpen, onAddToEvidence, added }: PubMedArticleCardProps) {
  const [showAbstract, setShowAbstract] = useState(false);
  const authors = authorLine(article.authors);
  const year = article.pubdate.slice(0, 4);
  return (
    <article className="lit-article">
      <button type="button" className="lit-article-title" onClick={() => onOpen(article.uid)}>
        {article.title}
      </button>
      {(authors || article.source || year) && (
        <div className="lit-article-meta">
          {authors && <span>{authors}</span>}
          {article.source && <span className="lit-muted">{`  ${article.source}`}</span>}
          {year && <span className="lit-muted">{` · ${year}`}</span>}
        </div>
      )}
      {article.abstract && (
        <>
          <button type="button" className="lit-link-button" aria-expanded={showAbstract} onClick={() => setShowAbstract((v) => !v)}>
            {showAbstract ? '▲ Hide abstract' : '▼ Show abstract'}
          </button>
          {showAbstract && <p className="lit-abstract">{article.abstract}</p>}
        </>
      )}
      <div className="lit-article-actions">
        <button type="button" className="lit-link-button" onClick={() => onOpen(article.uid)}>
          PubMed ↗
        </button>
        <button
          type="button"
          className={`lit-link-button lit-add${added ? ' added' : ''}`}
          title="Add to current procedure's Evidence tab"
          disabled={added}
          onClick={() => onAddToEvidence(article)}
        >
          {added ? '✓ Added' : '+ Add to Evidence'}
        </button>
      </div>
    </article>
  );
}
