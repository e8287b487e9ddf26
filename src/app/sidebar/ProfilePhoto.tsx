/** The account's picture tile in the sidebar, with its small menu to upload, change or remove it. */
import { useEffect, useRef, useState } from 'react';
import { readLocalFileAsBlobUrl } from '../../lib/media';
import { hasNativeBridge } from '../../platform/bridge';
import { confirmDialog } from '../../platform/files';
import { readStorage, removeStorage } from '../../store';
import { initialsOf } from './profileNames';
import { PROFILE_PHOTO_DATA_KEY, PROFILE_PHOTO_PATH_KEY, pickProfilePhoto } from './pickProfilePhoto';

async function storedPicture(): Promise<string | null> {
  if (hasNativeBridge()) return readLocalFileAsBlobUrl(readStorage(PROFILE_PHOTO_PATH_KEY));
  return readStorage(PROFILE_PHOTO_DATA_KEY);
}

export function ProfilePhoto({ displayName }: { displayName: string }) {
  const [src, setSrc] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    storedPicture().then(
      (url) => live && setSrc(url),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  const upload = async () => {
    setBusy(true);
    try {
      const picked = await pickProfilePhoto();
      if (!picked) return;
      setSrc(hasNativeBridge() ? ((await readLocalFileAsBlobUrl(picked)) ?? picked) : picked);
    } catch (e) {
      console.warn('[Selvane] Profile photo could not be set:', e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!(await confirmDialog('Remove profile photo?', { action: 'Remove' }))) return;
    // The copied file stays on disk; only the link to it goes.
    setSrc(null);
    removeStorage(PROFILE_PHOTO_PATH_KEY);
    removeStorage(PROFILE_PHOTO_DATA_KEY);
    setMenuOpen(false);
  };

  return (
    <div className="profile-photo" ref={box}>
      <button
        type="button"
        className={`profile-photo-tile${menuOpen ? ' open' : ''}`}
        aria-label="Profile photo"
        aria-expanded={menuOpen}
        onClick={() => setMenuOpen((o) => !o)}
      >
        {src ? <img src={src} alt="" onError={() => setSrc(null)} /> : <span className="profile-initials">{initialsOf(displayName)}</span>}
      </button>
      {menuOpen && (
        <div className="profile-photo-menu" role="menu">
          {src && <img className="profile-photo-preview" src={src} alt="Current profile photo" />}
          <button type="button" role="menuitem" className="btn btn-sm" disabled={busy} onClick={upload}>
            {busy ? 'Uploading…' : src ? '↑ Change Photo' : '↑ Upload Photo'}
          </button>
          {src && (
            <button type="button" role="menuitem" className="btn btn-sm btn-ghost danger" onClick={remove}>
              Remove Photo
            </button>
          )}
        </div>
      )}
    </div>
  );
}
