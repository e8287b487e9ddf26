/** The "Overview" tab: summary cards of the operating surgeon's preferences on a masonry board. */
import { useEffect, useState } from 'react';
import { AlertTriangle, Lightbulb } from 'lucide-react';
import type { MediaItem } from '../../db/types';
import { mediaDisplayUrl } from '../../lib/media';
import { useStore } from '../../store';
import { CUSTOM_POSITION_PREFIX, POSITION_PICTURES } from '../positioning/positions';
import { CptCodesCard } from './CptCodesCard';
import { ImagePreview } from './ImagePreview';
import { dedupePostopEntries, withoutTags } from './layout';
import { MasonryGrid, OverviewCard } from './Masonry';
import { ProceduralImagesCard } from './ProceduralImagesCard';
import './overview.css';

const CART_PREVIEW_COUNT = 6;

/** A picture that hides itself when it cannot be shown. */
function BoardPicture({ src, alt, height, onOpen }: { src: string | null; alt: string; height: number; onOpen: (src: string) => void }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return null;
  return <img className="overview-picture" src={src} alt={alt} style={{ height }} onClick={() => onOpen(src)} onError={() => setFailed(src)} />;
}

function useMediaUrl(row: MediaItem | null): string | null {
  const [url, setUrl] = useState<{ id: number; url: string | null } | null>(null);
  useEffect(() => {
    if (!row) return;
    let current = true;
    mediaDisplayUrl(row)
      .catch(() => null)
      .then((u) => current && setUrl({ id: row.id, url: u }));
    return () => {
      current = false;
    };
  }, [row]);
  return row && url?.id === row.id ? url.url : null;
}

function PositioningSummary({ onOpen }: { onOpen: (src: string) => void }) {
  const override = useStore((s) => s.override);
  const media = useStore((s) => s.media);
  const selected = override?.selected_position ?? '';
  const customId = selected.startsWith(CUSTOM_POSITION_PREFIX) ? Number(selected.slice(CUSTOM_POSITION_PREFIX.length)) : null;
  const customRow = customId !== null ? (media.find((m) => m.id === customId && m.context === 'position') ?? null) : null;
  const drapingRow =
    media
      .filter((m) => m.context === 'draping' && (m.file_path || m.storage_path))
      .sort((a, b) => a.id - b.id)[0] ?? null;
  const customUrl = useMediaUrl(customRow);
  const drapingUrl = useMediaUrl(drapingRow);
  const setup = withoutTags(override?.setup).trim();
  const draping = withoutTags(override?.draping).trim();

  return (
    <div className="overview-positioning">
      {override?.tourniquet ? (
        <span className="overview-badge tourniquet">⊘ Tourniquet</span>
      ) : (
        <span className="overview-badge none">No Tourniquet</span>
      )}
      {POSITION_PICTURES[selected] ? <BoardPicture src={POSITION_PICTURES[selected]} alt={selected} height={90} onOpen={onOpen} /> : null}
      {customRow ? <BoardPicture src={customUrl} alt="Custom position" height={90} onOpen={onOpen} /> : null}
      {selected && !selected.startsWith(CUSTOM_POSITION_PREFIX) ? <p className="overview-position-name">{selected}</p> : null}
      {setup ? <p className="overview-text">{setup}</p> : null}
      <h4 className="overview-subheading">Draping</h4>
      {drapingRow ? <BoardPicture src={drapingUrl} alt="Draping" height={70} onOpen={onOpen} /> : null}
      {draping ? <p className="overview-text">{draping}</p> : null}
      {!draping && !drapingRow ? <p className="overview-empty">No draping details added.</p> : null}
    </div>
  );
}

export function OverviewTab() {
  const override = useStore((s) => s.override);
  const steps = useStore((s) => s.steps);
  const instruments = useStore((s) => s.instruments);
  const procedures = useStore((s) => s.procedures);
  const procId = useStore((s) => s.selectedProcId);
  const setTab = useStore((s) => s.setTab);
  const [preview, setPreview] = useState<string | null>(null);
  const proc = procedures.find((p) => p.id === procId) ?? null;
  const pearls = Array.isArray(override?.pearls) ? override.pearls : [];
  const plan = override?.postop && typeof override.postop === 'object' ? override.postop : {};
  const postop = dedupePostopEntries(plan);

  return (
    <div className="overview-tab">
      <MasonryGrid>
        <OverviewCard title="Procedure" onViewMore={() => setTab('Steps')}>
          {steps.length === 0 ? (
            <p className="overview-empty">No steps added yet.</p>
          ) : (
            <ol className="overview-steps">
              {steps.map((s, i) => {
                const text = typeof s === 'string' ? s : s.step_text;
                const critical = typeof s !== 'string' && !!s.is_critical;
                return (
                  <li key={i} className={critical ? 'critical' : ''}>
                    <span className="overview-step-number">{i + 1}.</span> {withoutTags(text)}
                  </li>
                );
              })}
            </ol>
          )}
        </OverviewCard>
        <OverviewCard title="Case Cart" onViewMore={() => setTab('Instruments')}>
          {instruments.length === 0 ? (
            <p className="overview-empty">No instruments added.</p>
          ) : (
            <ul className="overview-bullets">
              {instruments.slice(0, CART_PREVIEW_COUNT).map((i) => (
                <li key={i.id}>{i.name}</li>
              ))}
            </ul>
          )}
        </OverviewCard>
        <OverviewCard title="Positioning" onViewMore={() => setTab('Setup')}>
          <PositioningSummary onOpen={setPreview} />
        </OverviewCard>
        <OverviewCard title="Procedural Images" onViewMore={() => setTab('Steps')}>
          <ProceduralImagesCard key={procId ?? ''} onOpen={setPreview} />
        </OverviewCard>
        <OverviewCard title="Pearls & Pitfalls" onViewMore={() => setTab('Pearls')}>
          {pearls.length === 0 ? (
            <p className="overview-empty">No pearls added yet.</p>
          ) : (
            <ul className="overview-pearls">
              {pearls.map((p, i) => (
                <li key={i} className={p.type === 'pitfall' ? 'pitfall' : 'pearl'}>
                  {p.type === 'pitfall' ? <AlertTriangle size={14} aria-label="Pitfall" /> : <Lightbulb size={14} aria-label="Pearl" />}
                  <span>{withoutTags(p.text)}</span>
                </li>
              ))}
            </ul>
          )}
        </OverviewCard>
        <OverviewCard title="Post-Op Plan" onViewMore={() => setTab('Post-Op')}>
          {Object.keys(plan).length === 0 ? (
            <p className="overview-empty">No post-op plan added.</p>
          ) : (
            <dl className="overview-postop">
              {postop.map(([k, v]) => (
                <div key={k} className="overview-postop-row">
                  <dt>{k.charAt(0).toUpperCase() + k.slice(1)}</dt>
                  <dd>{v}</dd>
                </div>
              ))}
            </dl>
          )}
        </OverviewCard>
        {proc ? <CptCodesCard proc={proc} /> : null}
      </MasonryGrid>
      {preview ? <ImagePreview src={preview} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}
