/** The searchable grid of surgeon cards of the surgeons view. */
import { useState } from 'react';
import type { Subspecialty, Surgeon } from '../../db/types';
import { MediaImage } from '../../media/MediaImage';
import './surgeons.css';

export interface SurgeonDirectoryProps {
  surgeons: Surgeon[];
  subspecialties: Subspecialty[];
  setSurgeon: (surgeonId: string | null) => void;
  openSurgeonPanel: (surgeonId: string | null) => void;
}

/** The round person placeholder shown where a surgeon has no picture. */
export function PersonPlaceholder({ size }: { size: number }) {
  return (
    <span className="surgeon-avatar placeholder" style={{ width: size, height: size }} aria-hidden="true">
      <svg viewBox="0 0 24 24" width={size * 0.5} height={size * 0.5} fill="currentColor">
        <circle cx="12" cy="8" r="4" />
        <path d="M4 20c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5z" />
      </svg>
    </span>
  );
}

export function SurgeonPhoto({ surgeon, size }: { surgeon: Surgeon; size: number }) {
  const fallback = <PersonPlaceholder size={size} />;
  if (!surgeon.photo_path && !surgeon.photo_storage_path) return fallback;
  return (
    <MediaImage
      path={surgeon.photo_path}
      storagePath={surgeon.photo_storage_path}
      alt={surgeon.name}
      className="surgeon-avatar"
      style={{ width: size, height: size }}
      fallback={fallback}
    />
  );
}

/** Surgeons whose name holds the search text anywhere, in any letter case. */
export function filterSurgeons(surgeons: Surgeon[], search: string): Surgeon[] {
  const needle = search.trim().toLowerCase();
  return needle ? surgeons.filter((s) => s.name.toLowerCase().includes(needle)) : surgeons;
}

export function SurgeonDirectory({ surgeons, subspecialties, setSurgeon, openSurgeonPanel }: SurgeonDirectoryProps) {
  const [search, setSearch] = useState('');
  const shown = filterSurgeons(surgeons, search);
  const specialtyName = (id: string | null) => subspecialties.find((s) => s.id === id)?.name ?? 'General';

  return (
    <div className="surgeon-directory">
      <p className="surgeon-directory-intro">Select a surgeon to view their preference sheet</p>
      <input
        type="text"
        className="surgeon-search"
        placeholder="Search surgeons..."
        data-view-search=""
        aria-label="Search surgeons"
        value={search}
        autoFocus
        onChange={(e) => setSearch(e.target.value)}
      />
      {shown.length === 0 ? (
        <div className="surgeon-empty">
          <PersonPlaceholder size={48} />
          <div className="surgeon-empty-title">{search.trim() ? 'No matching surgeons' : 'No surgeons yet'}</div>
          <div className="surgeon-empty-hint">
            {search.trim() ? 'Try a different name.' : 'Add a surgeon from the sidebar to get started.'}
          </div>
        </div>
      ) : (
        <div className="surgeon-grid">
          {shown.map((s) => (
            <button
              key={s.id}
              type="button"
              className="surgeon-card"
              onClick={() => setSurgeon(s.id)}
              onContextMenu={(e) => {
                e.preventDefault();
                openSurgeonPanel(s.id);
              }}
            >
              <SurgeonPhoto surgeon={s} size={72} />
              <span className="surgeon-card-name">{s.name}</span>
              <span className="surgeon-card-specialty">{specialtyName(s.primary_specialty_id)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
