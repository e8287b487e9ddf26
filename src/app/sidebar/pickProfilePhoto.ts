/**
 * Lets the user choose their own picture for the sidebar. It lives only on
 * this device: in the desktop shell a copy "profile_photo.<ext>" in the
 * local data folder's `user_profile` (its path remembered under
 * `user_profile_photo_path`); in a browser the picture itself, as a data URL
 * under `user_profile_photo`.
 */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';
import { baseName } from '../../lib/safeName';
import { writeStorage } from '../../store';

export const PROFILE_PHOTO_PATH_KEY = 'user_profile_photo_path';
export const PROFILE_PHOTO_DATA_KEY = 'user_profile_photo';
export const PROFILE_PHOTO_FOLDER = 'user_profile';

/**
 * The copy's extension: taken from the file's own name (a dot in a folder
 * name such as "scans.2024" must not count), lower case, "jpg" without one
 * (or with one that is not plain letters and digits).
 */
export function profilePhotoExtension(pickedPath: string): string {
  const name = baseName(pickedPath);
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  // Anything but a plain extension would change the copy's path.
  return /^[a-z0-9]{1,8}$/.test(ext) ? ext : 'jpg';
}

async function pickInShell(): Promise<string | null> {
  const picked = await invoke('plugin:dialog|open', {
    options: { multiple: false, filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] },
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
  const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
  const folder = await invoke('plugin:path|join', { paths: [root, PROFILE_PHOTO_FOLDER] });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  const target = await invoke('plugin:path|join', { paths: [folder, `profile_photo.${profilePhotoExtension(path)}`] });
  await invoke('plugin:fs|copy_file', { fromPath: path, toPath: target });
  writeStorage(PROFILE_PHOTO_PATH_KEY, target);
  return target;
}

function pickInBrowser(): Promise<string | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.style.display = 'none';
    const done = (value: string | null) => {
      input.remove();
      resolve(value);
    };
    input.addEventListener('cancel', () => done(null));
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      if (!file) return done(null);
      const reader = new FileReader();
      reader.onload = () => {
        const url = typeof reader.result === 'string' ? reader.result : null;
        if (url) writeStorage(PROFILE_PHOTO_DATA_KEY, url);
        done(url);
      };
      reader.onerror = () => done(null);
      reader.readAsDataURL(file);
    });
    document.body.appendChild(input);
    input.click();
  });
}

/** The stored path (shell) or data URL (browser) of the chosen picture; null when nothing was chosen. */
export function pickProfilePhoto(): Promise<string | null> {
  return hasNativeBridge() ? pickInShell() : pickInBrowser();
}
