/**
 * The Links page: the built-in reference links (which the user may hide) and
 * the user's own links, each opened in the system browser.
 */
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { ExternalLink, Link as LinkIcon, Plus, Trash2 } from 'lucide-react';
import { openExternalLink } from '../../lib/links';
import { confirmDialog } from '../../platform/files';
import {
  CUSTOM_LINKS_KEY,
  HIDDEN_DEFAULT_LINKS_KEY,
  defaultReferenceLinks,
  faviconUrlFor,
  newLink,
  readCustomLinks,
  readHiddenDefaultIds,
  writeStoredList,
  type QuickLink,
} from './linkStorage';
import './links.css';

function Favicon({ url }: { url: string }) {
  const src = faviconUrlFor(url);
  const [failed, setFailed] = useState(false);
  if (!src || failed) return <LinkIcon className="link-row-icon" size={18} aria-hidden="true" />;
  return <img className="link-row-favicon" src={src} width={18} height={18} alt="" onError={() => setFailed(true)} />;
}

export function LinkRow({ link, onDelete }: { link: QuickLink; onDelete: () => void }) {
  const open = () => void openExternalLink(link.url);
  return (
    <li className="link-row">
      <Favicon key={link.url} url={link.url} />
      <button type="button" className="link-row-main" title={`Open ${link.label}`} onClick={open}>
        <span className="link-row-label">{link.label}</span>
        <span className="link-row-url">{link.url}</span>
      </button>
      <button type="button" className="btn btn-sm" title="Open link" onClick={open}>
        <ExternalLink size={14} aria-hidden="true" />
        Open
      </button>
      <button type="button" className="btn btn-sm btn-ghost link-row-remove" title="Remove link" aria-label="Remove link" onClick={onDelete}>
        <Trash2 size={15} aria-hidden="true" />
      </button>
    </li>
  );
}

export function LinksPage() {
  const [custom, setCustom] = useState<QuickLink[]>(readCustomLinks);
  const [hidden, setHidden] = useState<string[]>(readHiddenDefaultIds);
  const [formOpen, setFormOpen] = useState(false);
  const [label, setLabel] = useState('');
  const [url, setUrl] = useState('');
  const labelField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (formOpen) labelField.current?.focus();
  }, [formOpen]);

  const closeForm = () => {
    setLabel('');
    setUrl('');
    setFormOpen(false);
  };

  const save = () => {
    const link = newLink(label, url);
    if (!link) return;
    const next = [...custom, link];
    setCustom(next);
    writeStoredList(CUSTOM_LINKS_KEY, next);
    closeForm();
  };

  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeForm();
    }
  };

  const deleteCustom = async (id: string) => {
    const found = custom.find((l) => l.id === id);
    if (!(await confirmDialog(`Delete link "${found ? found.label : 'this link'}"?`, { action: 'Delete' }))) return;
    setCustom((list) => {
      const next = list.filter((l) => l.id !== id);
      writeStoredList(CUSTOM_LINKS_KEY, next);
      return next;
    });
  };

  const hideDefault = async (link: QuickLink) => {
    if (!(await confirmDialog(`Remove "${link.label}" from your links?`, { action: 'Remove' }))) return;
    setHidden((ids) => {
      const next = ids.includes(link.id) ? ids : [...ids, link.id];
      writeStoredList(HIDDEN_DEFAULT_LINKS_KEY, next);
      return next;
    });
  };

  const shownDefaults = defaultReferenceLinks.filter((l) => !hidden.includes(l.id));
  const canSave = !!label.trim() && !!url.trim();

  return (
    <div className="links-page" data-view="Links">
      <div className="links-header">
        <h2 className="links-title">Links</h2>
        <button type="button" className="btn btn-primary" aria-expanded={formOpen} onClick={() => (formOpen ? closeForm() : setFormOpen(true))}>
          <Plus size={16} aria-hidden="true" />
          Add Link
        </button>
      </div>
      <p className="links-intro">
        Quick access to the sites you use most. Click &quot;Open&quot; to launch a link in your browser.
      </p>

      {formOpen && (
        <div className="links-form card" role="group" aria-label="New link">
          <label className="links-field">
            <span>Label</span>
            <input ref={labelField} type="text" value={label} placeholder="e.g. UpToDate" onChange={(e) => setLabel(e.target.value)} onKeyDown={onFieldKey} />
          </label>
          <label className="links-field">
            <span>URL</span>
            <input type="text" value={url} placeholder="uptodate.com" onChange={(e) => setUrl(e.target.value)} onKeyDown={onFieldKey} />
          </label>
          <div className="links-form-actions">
            <button type="button" className="btn" onClick={closeForm}>
              Cancel
            </button>
            <button type="button" className="btn btn-primary" disabled={!canSave} onClick={save}>
              Save
            </button>
          </div>
        </div>
      )}

      <section className="links-section" aria-label="Reference">
        <h3>Reference</h3>
        {shownDefaults.length ? (
          <ul className="links-list">
            {shownDefaults.map((l) => (
              <LinkRow key={l.id} link={l} onDelete={() => void hideDefault(l)} />
            ))}
          </ul>
        ) : (
          <p className="links-empty">{"You've removed all reference links."}</p>
        )}
      </section>

      <section className="links-section" aria-label="My Links">
        <h3>My Links</h3>
        {custom.length ? (
          <ul className="links-list">
            {custom.map((l) => (
              <LinkRow key={l.id} link={l} onDelete={() => void deleteCustom(l.id)} />
            ))}
          </ul>
        ) : (
          <p className="links-empty">No custom links yet — click &quot;Add Link&quot; above to add one.</p>
        )}
      </section>
    </div>
  );
}
