/**
 * Copies one procedure, surgeon, custom library section or note section from
 * the open vault into another: chooses the destination and the surgeons,
 * resolves a clash with a procedure of the same name there, and reports
 * what came across.
 */
import { AlertTriangle, ArrowRight, Check, Copy, ImageOff } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { VaultPeek } from '../../db';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { useStore } from '../../store';
import { copyEntityToScope, copyProcedureToScope, inspectSurgeonConflicts, publishableSurgeons, type CopyResult, type SurgeonConflict } from '../../transfer/programCopy';
import type { SurgeonChoice } from '../../transfer/vault';
import type { CopyTarget } from './copyTargets';
import './workspaces.css';

export type PublishKind = 'procedure' | 'surgeon' | 'customSection' | 'noteSection';
type Mode = 'replace' | 'fill';

export interface PublishDialogProps {
  kind?: PublishKind;
  procId: string;
  procName: string;
  targets: readonly CopyTarget[];
  onClose: () => void;
}

interface ConflictChoice {
  action: 'keep' | 'mine';
  sub: 'append' | 'replace';
  photo: 'theirs' | 'mine';
}

const DEFAULT_CHOICE: ConflictChoice = { action: 'keep', sub: 'append', photo: 'theirs' };

const s = (n: number) => (n === 1 ? '' : 's');
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The key of one conflict inspection: target kind, program id and the chosen surgeons. */
export function conflictKey(target: CopyTarget, surgeonIds: readonly string[]): string {
  return [target.kind, target.workspaceId ?? '', [...surgeonIds].sort().join(',')].join(':');
}

/** The choices per conflicting surgeon, keyed by the trimmed, lower-cased name. */
export function resolutionMap(conflicts: readonly SurgeonConflict[], choices: Readonly<Record<string, ConflictChoice>>): Record<string, SurgeonChoice> {
  const out: Record<string, SurgeonChoice> = {};
  for (const c of conflicts) {
    const choice = choices[c.surgeonId] ?? DEFAULT_CHOICE;
    const entry: SurgeonChoice = {};
    if (c.fields.length > 0) entry.action = choice.action === 'keep' ? 'keep' : choice.sub;
    if (c.photoConflict) entry.photo = choice.photo;
    out[c.name.trim().toLowerCase()] = entry;
  }
  return out;
}

/** The amber warnings of a result, in order, each only when its count is above 0. */
export function resultWarnings(r: Pick<CopyResult, 'videosSkipped' | 'skippedProcedures' | 'attachmentsSkipped' | 'mediaFailed'>): ReactNode[] {
  const out: ReactNode[] = [];
  const videos = r.videosSkipped ?? 0;
  if (videos > 0) {
    out.push(
      <>
        {videos} video file{s(videos)} {videos === 1 ? 'was' : 'were'} not copied — video files are too large to transfer this way. Video <em>links</em>{' '}
        came across normally.
      </>,
    );
  }
  const procs = r.skippedProcedures ?? 0;
  if (procs > 0) {
    out.push(
      <>
        Preferences for {procs} procedure{s(procs)} were not copied, because the program doesn’t have {procs === 1 ? 'that procedure' : 'those procedures'}{' '}
        yet. Publish {procs === 1 ? 'it' : 'them'} first, then publish this surgeon again to bring the preferences across.
      </>,
    );
  }
  const atts = r.attachmentsSkipped ?? 0;
  if (atts > 0) {
    out.push(
      <>
        {atts} attachment{s(atts)} could not be read from this computer and {atts === 1 ? 'was' : 'were'} not copied — the original file is missing locally
        and has no cloud copy.
      </>,
    );
  }
  const failed = r.mediaFailed ?? 0;
  if (failed > 0) {
    out.push(
      <>
        {failed} file{s(failed)} could not be uploaded and {failed === 1 ? 'is' : 'are'} only on this computer for now — other members won’t see{' '}
        {failed === 1 ? 'it' : 'them'} until the upload retries. Reopening the program will retry automatically.
      </>,
    );
  }
  return out;
}

/** The sentence of the conflict view's warning after the program's name. */
function peekSummary(peek: VaultPeek): string {
  let text = '';
  if (peek.surgeons.length > 0) text += ` — with ${peek.surgeons.join(', ')}`;
  if (peek.steps > 0) text += `, ${peek.steps} step${s(peek.steps)}`;
  if (peek.media.length > 0) text += `, ${peek.media.length} file${s(peek.media.length)}`;
  return `${text}.`;
}

async function mineUrl(c: SurgeonConflict): Promise<string | null> {
  if (c.minePhotoStorage) return getSignedUrl(c.minePhotoStorage);
  if (!c.minePhotoPath) return null;
  if (isDirectUrl(c.minePhotoPath)) return c.minePhotoPath;
  return readLocalFileAsBlobUrl(c.minePhotoPath);
}

function PhotoChoice({ url, label, chosen, onChoose, disabled }: { url: string | null; label: string; chosen: boolean; onChoose: () => void; disabled: boolean }) {
  return (
    <button type="button" className={`pub-photo${chosen ? ' chosen' : ''}`} aria-pressed={chosen} disabled={disabled} onClick={onChoose}>
      {url ? (
        <img src={url} alt={label} width={96} height={96} />
      ) : (
        <span className="pub-photo-missing" aria-label={`${label}: no picture`}>
          <ImageOff size={22} aria-hidden="true" />
        </span>
      )}
      <span>{label}</span>
    </button>
  );
}

export function PublishDialog({ kind = 'procedure', procId, procName, targets, onClose }: PublishDialogProps) {
  // Read once: the copy itself switches the open vault back and forth under the dialog.
  const [inProgram] = useState(() => useStore.getState().activeScope === 'workspace');
  const titleId = useId();
  const [copying, setCopying] = useState(false);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<CopyResult | null>(null);
  const [conflictView, setConflictView] = useState<{ target: CopyTarget; peek: VaultPeek } | null>(null);
  const [surgeons, setSurgeons] = useState<{ id: string; name: string }[] | null>(kind === 'procedure' ? null : []);
  const [chosen, setChosen] = useState<string[]>([]);
  const [conflicts, setConflicts] = useState<{ key: string; view: object; list: SurgeonConflict[] } | null>(null);
  const [choices, setChoices] = useState<Record<string, ConflictChoice>>({});
  const [photos, setPhotos] = useState<Record<string, { theirs: string | null; mine: string | null }>>({});
  const latestKey = useRef('');

  useEffect(() => {
    if (kind !== 'procedure') return;
    let live = true;
    publishableSurgeons(procId)
      .then((list) => {
        if (!live) return;
        setSurgeons(list);
        setChosen(list.length === 1 ? [list[0].id] : []);
      })
      .catch(() => live && setSurgeons([]));
    return () => {
      live = false;
    };
  }, [kind, procId]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !copying && !opening) onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [copying, opening, onClose]);

  const key = conflictView ? conflictKey(conflictView.target, chosen) : '';
  useEffect(() => {
    if (!conflictView) return;
    latestKey.current = key;
    const view = conflictView;
    inspectSurgeonConflicts(view.target, procId, procName, chosen)
      .catch(() => [] as SurgeonConflict[])
      .then((list) => {
        // An answer for surgeons no longer chosen is of no use.
        if (latestKey.current === key) setConflicts({ key, view, list });
      });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conflictView, key]);

  const checked = conflicts !== null && conflicts.key === key && conflicts.view === conflictView;
  const conflictList = useMemo(() => (checked ? conflicts!.list : []), [checked, conflicts]);

  useEffect(() => {
    if (!checked) return;
    let live = true;
    void (async () => {
      const out: Record<string, { theirs: string | null; mine: string | null }> = {};
      for (const c of conflictList.filter((x) => x.photoConflict)) {
        const [theirs, mine] = await Promise.all([
          c.theirsPhotoStorage ? getSignedUrl(c.theirsPhotoStorage).catch(() => null) : Promise.resolve(null),
          mineUrl(c).catch(() => null),
        ]);
        out[c.surgeonId] = { theirs, mine };
      }
      if (live) setPhotos(out);
    })();
    return () => {
      live = false;
    };
  }, [checked, conflictList]);

  const loadingSurgeons = surgeons === null;
  const blocked = loadingSurgeons || (surgeons.length > 0 && chosen.length === 0);

  const runCopy = async (target: CopyTarget, mode: Mode) => {
    setCopying(true);
    setError('');
    try {
      const r =
        kind === 'procedure'
          ? await copyProcedureToScope(
              procId,
              target,
              surgeons && surgeons.length > 0 ? chosen : null,
              mode,
              conflictList.length > 0 ? resolutionMap(conflictList, choices) : null,
            )
          : await copyEntityToScope(kind, procId, target, mode);
      setResult(r);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setCopying(false);
    }
  };

  const chooseTarget = async (target: CopyTarget) => {
    setCopying(true);
    setError('');
    try {
      if (kind === 'procedure') {
        const peek = await useStore.getState().inspectCopyTarget(target, procName);
        if (peek.exists) {
          setConflictView({ target, peek });
          return;
        }
        await runCopy(target, 'replace');
      } else {
        await runCopy(target, 'fill');
      }
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setCopying(false);
    }
  };

  const openDestination = async () => {
    if (!result) return;
    setOpening(true);
    try {
      await useStore.getState().openCopyDestination(result.target, result.procName);
      onClose();
    } catch (e) {
      setError(messageOf(e));
      setOpening(false);
    }
  };

  const setChoice = (surgeonId: string, change: Partial<ConflictChoice>) =>
    setChoices((c) => ({ ...c, [surgeonId]: { ...DEFAULT_CHOICE, ...c[surgeonId], ...change } }));

  const errorBox = error && (
    <div className="ws-error" role="alert">
      {error}
    </div>
  );

  const chooser = surgeons && surgeons.length > 1 && (
    <fieldset className="pub-surgeons">
      <legend>
        {chosen.length === 0
          ? `Choose which surgeons to copy (${surgeons.length} available)`
          : `Which surgeons? (${chosen.length} of ${surgeons.length} selected)`}
      </legend>
      {surgeons.map((sg) => (
        <label key={sg.id} className="ws-check">
          <input
            type="checkbox"
            checked={chosen.includes(sg.id)}
            disabled={copying}
            onChange={(e) => setChosen((c) => (e.target.checked ? [...c, sg.id] : c.filter((x) => x !== sg.id)))}
          />
          <span>{sg.name}</span>
        </label>
      ))}
    </fieldset>
  );

  let body: ReactNode;
  if (result) {
    const warnings = resultWarnings(result);
    const names = result.surgeonNames ?? [];
    body = (
      <>
        <p className="pub-success" role="status">
          <Check size={16} aria-hidden="true" />
          <span>
            Copied “{result.procName}”{result.mediaCopied > 0 ? ` with ${result.mediaCopied} file${s(result.mediaCopied)}.` : '.'}
          </span>
        </p>
        {warnings.map((w, i) => (
          <p key={i} className="ws-warning ws-warning-line">
            <AlertTriangle size={15} aria-hidden="true" />
            <span>{w}</span>
          </p>
        ))}
        {names.length > 0 && (
          <p className="ws-text">
            Surgeon{s(names.length)} included: <strong>{names.join(', ')}</strong>
          </p>
        )}
        {errorBox}
        <div className="ws-buttons">
          <button type="button" className="btn" disabled={opening} onClick={onClose}>
            Close
          </button>
          <button type="button" className="btn btn-primary" disabled={opening} onClick={() => void openDestination()}>
            {opening ? 'Opening…' : inProgram ? 'Open in my vault' : 'Open in program'} <ArrowRight size={14} aria-hidden="true" />
          </button>
        </div>
      </>
    );
  } else if (conflictView) {
    const unusable = copying || blocked || !checked;
    body = (
      <>
        <p className="ws-warning ws-warning-line">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>
            <strong>{conflictView.target.label}</strong> already has a procedure called “{procName}”{peekSummary(conflictView.peek)}
          </span>
        </p>
        <p className="ws-hint">Either way, files that are already there are never added twice.</p>
        {errorBox}
        {chooser}
        {!checked ? (
          <p className="ws-hint">Checking for differences with the program’s version…</p>
        ) : (
          conflictList.map((c) => {
            const choice = choices[c.surgeonId] ?? DEFAULT_CHOICE;
            const pics = photos[c.surgeonId];
            return (
              <div key={c.surgeonId} className="pub-conflict">
                <h4>{c.name} already has preferences on this procedure in the program</h4>
                {c.fields.length > 0 && (
                  <div className="pub-options" role="radiogroup" aria-label={`Preferences of ${c.name}`}>
                    <label className="ws-check">
                      <input type="radio" checked={choice.action === 'keep'} disabled={copying} onChange={() => setChoice(c.surgeonId, { action: 'keep' })} />
                      <span>Keep the program’s version</span>
                    </label>
                    <label className="ws-check">
                      <input type="radio" checked={choice.action === 'mine'} disabled={copying} onChange={() => setChoice(c.surgeonId, { action: 'mine' })} />
                      <span>Use my version</span>
                    </label>
                    {choice.action === 'mine' && (
                      <div className="pub-nested" role="radiogroup" aria-label={`How to use the version of ${c.name}`}>
                        <label className="ws-check">
                          <input type="radio" checked={choice.sub === 'append'} disabled={copying} onChange={() => setChoice(c.surgeonId, { sub: 'append' })} />
                          <span>
                            Add mine under the original
                            <small>The program’s text stays first, yours is added below a divider.</small>
                          </span>
                        </label>
                        <label className="ws-check">
                          <input type="radio" checked={choice.sub === 'replace'} disabled={copying} onChange={() => setChoice(c.surgeonId, { sub: 'replace' })} />
                          <span>Replace it with mine</span>
                        </label>
                      </div>
                    )}
                  </div>
                )}
                {c.photoConflict && (
                  <div className="pub-photos">
                    <PhotoChoice
                      url={pics?.theirs ?? null}
                      label="In the program"
                      chosen={choice.photo === 'theirs'}
                      disabled={copying}
                      onChoose={() => setChoice(c.surgeonId, { photo: 'theirs' })}
                    />
                    <PhotoChoice
                      url={pics?.mine ?? null}
                      label="Mine"
                      chosen={choice.photo === 'mine'}
                      disabled={copying}
                      onChoose={() => setChoice(c.surgeonId, { photo: 'mine' })}
                    />
                  </div>
                )}
              </div>
            );
          })
        )}
        <div className="pub-actions">
          <button type="button" className="pub-action" disabled={unusable} onClick={() => void runCopy(conflictView.target, 'fill')}>
            <strong>Only add what’s missing</strong>
            <span>Leaves everything already written there untouched.</span>
          </button>
          <button type="button" className="pub-action" disabled={unusable} onClick={() => void runCopy(conflictView.target, 'replace')}>
            <strong>Overwrite with my version</strong>
            <span>Replaces the program’s text for the surgeons you picked.</span>
          </button>
        </div>
        <div className="ws-buttons">
          <button type="button" className="btn" disabled={copying} onClick={() => setConflictView(null)}>
            Back
          </button>
        </div>
      </>
    );
  } else {
    body = (
      <>
        <p className="ws-text">
          This makes a <strong>copy</strong>, including images, X-rays and documents. The two stay completely separate afterwards — editing one never
          changes the other. Publishing again replaces the program’s copy with yours.
        </p>
        {errorBox}
        {chooser}
        <div className="pub-targets">
          {targets.map((t) => (
            <button key={`${t.kind}:${t.workspaceId ?? ''}`} type="button" className="pub-target" disabled={copying || blocked} onClick={() => void chooseTarget(t)}>
              <span>{t.label}</span>
              <ArrowRight size={15} aria-hidden="true" />
            </button>
          ))}
        </div>
        {copying && <p className="ws-hint">Copying… files are uploaded before this finishes, so it may take a moment. The app will switch vaults and come back on its own.</p>}
        <div className="ws-buttons">
          <button type="button" className="btn" disabled={copying} onClick={onClose}>
            Cancel
          </button>
        </div>
      </>
    );
  }

  return createPortal(
    <div className="ws-backdrop" onClick={() => !copying && onClose()}>
      <div className="ws-dialog pub-dialog card" role="dialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
        <header className="pub-head">
          <Copy size={18} aria-hidden="true" />
          <div>
            <h2 id={titleId} className="ws-dialog-title">
              {inProgram ? 'Copy to my vault' : 'Publish to Program'}
            </h2>
            <p className="pub-name">{procName}</p>
          </div>
        </header>
        {body}
      </div>
    </div>,
    document.body,
  );
}
