/** The procedure's CPT codes (stored, else the curated list) and the surgeon's own custom codes. */
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Procedure } from '../../db/types';
import { openExternalLink } from '../../lib/links';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { CMS_LOOKUP_URL, customCodesOf, NO_MATCH_NOTICE, referenceCptRows, withCustomCode } from './cpt';
import { OverviewCard } from './Masonry';

export const COPIED_SHOWN_MS = 1800;

function CodeButton({ code }: { code: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
    } catch {
      // a refused copy is not worth a message
    }
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_SHOWN_MS);
  };
  return (
    <button type="button" className="cpt-code" title="Click to copy" aria-label={`Copy ${code}`} onClick={() => void copy()}>
      {copied ? '✓' : code}
    </button>
  );
}

export function CptCodesCard({ proc }: { proc: Procedure }) {
  const custom = customCodesOf(useStore((s) => s.override?.custom_cpt));
  const saveOverrideField = useStore((s) => s.saveOverrideField);
  const { rows, source } = useMemo(() => referenceCptRows(proc), [proc]);
  const [code, setCode] = useState('');
  const [name, setName] = useState('');

  const add = () => {
    if (!code.trim()) return;
    void saveOverrideField('custom_cpt', withCustomCode(customCodesOf(useStore.getState().override?.custom_cpt), code, name));
    setCode('');
    setName('');
  };
  const remove = async (c: string) => {
    if (!(await confirmDialog(`Remove custom CPT code "${c}"?`, { action: 'Remove' }))) return;
    void saveOverrideField('custom_cpt', customCodesOf(useStore.getState().override?.custom_cpt).filter((e) => e.code !== c));
  };
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      add();
    }
  };

  return (
    <OverviewCard
      title="CPT Codes"
      className="cpt-card"
      headerExtra={
        <button type="button" className="btn btn-sm" title="Open CMS Physician Fee Schedule" onClick={() => void openExternalLink(CMS_LOOKUP_URL)}>
          CMS ↗
        </button>
      }
    >
      {rows.length > 0 ? (
        <ul className="cpt-rows">
          {rows.map((r) => (
            <li key={r.code} className="cpt-row">
              <CodeButton code={r.code} />
              <span className="cpt-name">{r.name}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="overview-empty cpt-notice">{NO_MATCH_NOTICE}</p>
      )}
      {custom.length > 0 ? (
        <>
          <h4 className="cpt-subheading">Custom Codes</h4>
          <ul className="cpt-rows" data-testid="custom-cpt">
            {custom.map((r) => (
              <li key={r.code} className="cpt-row">
                <CodeButton code={r.code} />
                <span className="cpt-name">{r.name}</span>
                <button type="button" className="remove-x" title="Remove" aria-label={`Remove ${r.code}`} onClick={() => void remove(r.code)}>
                  ×
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : null}
      <h4 className="cpt-subheading">Add CPT Code Manually</h4>
      <div className="cpt-add">
        <input className="cpt-add-code" value={code} maxLength={6} placeholder="12345" aria-label="CPT code" onChange={(e) => setCode(e.target.value)} onKeyDown={onEnter} />
        <input value={name} placeholder="Description (optional)" aria-label="CPT description" onChange={(e) => setName(e.target.value)} onKeyDown={onEnter} />
        <button type="button" className="btn btn-sm" disabled={!code.trim()} onClick={add}>
          + Add
        </button>
      </div>
      <p className="cpt-footer">
        {source === 'none' ? 'No local match' : 'Source: local ortho CPT reference (manually curated, not AMA-licensed) · verify against CMS before billing'}
        {' · Click code to copy'}
      </p>
    </OverviewCard>
  );
}
