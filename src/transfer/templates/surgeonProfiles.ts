/** Export and import of surgeon profiles (name, role, specialty, photo) as one JSON file. */
import {
  createSurgeon,
  getSubspecialties,
  getSurgeons,
  isDesktopShell,
  setPrimarySurgeonSpecialty,
  updateSurgeon,
  type Subspecialty,
  type Surgeon,
  type SurgeonUpdate,
} from '../../db';
import { base64ToBytes, saveBase64ToAppData } from '../../lib/fileTransfer';
import { guessContentType, surgeonPhotoStoragePath, uploadToStorage } from '../../lib/storage';
import { useStore } from '../../store';
import { buildSurgeonProfile, DEFAULT_HEADSHOT_NAME } from './build';
import { saveJsonExport } from './files';
import { exportTimestamp, surgeonProfilesFileName, type SurgeonProfile, type SurgeonProfilesFile } from './format';
import { randomBase36 } from './importTemplates';

export const NOT_SURGEON_PROFILES = 'This file is not a surgeon profiles export.';
export const SURGEON_PROFILE_PHOTO_FOLDER = 'surgeon_photos';

export interface ProfilesExportResult {
  /** False when the save dialog was cancelled. */
  saved: boolean;
  count: number;
  photos: number;
}

export interface ProfilesImportResult {
  added: number;
  skipped: number;
  photos: number;
}

/** The profiles file of the given surgeons, in the order given. */
export async function buildSurgeonProfilesFile(surgeons: readonly Surgeon[], exportedAt: string = exportTimestamp()): Promise<SurgeonProfilesFile> {
  const specialties = await getSubspecialties();
  const profiles = await Promise.all(surgeons.map((s) => buildSurgeonProfile(s, specialties)));
  return { version: 1, type: 'surgeon_profiles', exported_at: exportedAt, surgeons: profiles };
}

export async function exportSurgeonProfiles(surgeons: readonly Surgeon[]): Promise<ProfilesExportResult> {
  const file = await buildSurgeonProfilesFile(surgeons);
  const saved = await saveJsonExport(file, surgeonProfilesFileName(file.exported_at));
  return { saved, count: file.surgeons.length, photos: file.surgeons.filter((p) => p.photo_data).length };
}

function extensionOf(name: unknown): string {
  const text = typeof name === 'string' && name ? name : DEFAULT_HEADSHOT_NAME;
  const dot = text.lastIndexOf('.');
  return (dot >= 0 ? text.slice(dot + 1) : text).toLowerCase();
}

async function storeProfilePhoto(surgeonId: string, profile: SurgeonProfile, userId: string | null): Promise<Partial<SurgeonUpdate>> {
  if (!profile.photo_data) return {};
  const name = `surgeon_${surgeonId}_${Date.now()}.${extensionOf(profile.photo_file_name)}`;
  if (isDesktopShell()) {
    const path = await saveBase64ToAppData(profile.photo_data, SURGEON_PROFILE_PHOTO_FOLDER, name);
    return path ? { photo_path: path } : {};
  }
  const bytes = base64ToBytes(profile.photo_data);
  if (!bytes || !userId) return {};
  const stored = await uploadToStorage(surgeonPhotoStoragePath(userId, surgeonId, name), bytes, guessContentType(name));
  return stored ? { photo_storage_path: stored } : {};
}

/**
 * The local specialty for a profile's primary specialty: the same id, else
 * the specialty of the same name (ids differ between vaults); none when the
 * profile names none. A specialty this library lacks is refused with a sentence.
 */
function localSpecialtyId(profile: SurgeonProfile, name: string, specialties: readonly Subspecialty[]): string | null {
  const id = typeof profile.primary_specialty_id === 'string' ? profile.primary_specialty_id : '';
  const wanted = typeof profile.primary_specialty_name === 'string' ? profile.primary_specialty_name.trim().toLowerCase() : '';
  if (!id && !wanted) return null;
  const byId = id ? specialties.find((s) => s.id === id) : undefined;
  if (byId) return byId.id;
  const byName = wanted ? specialties.find((s) => s.name.trim().toLowerCase() === wanted) : undefined;
  if (byName) return byName.id;
  const label = profile.primary_specialty_name ? ` "${profile.primary_specialty_name}"` : '';
  throw new Error(`The specialty${label} of "${name}" is not in this library. Add it, then import the profiles again.`);
}

/**
 * Adds the profiles of a surgeon profiles file whose names are new here
 * (names compared trimmed and lower-cased, also against those added earlier
 * in the same file). A failure stops the import; surgeons added before it
 * remain, and the store's list is reloaded either way.
 */
export async function importSurgeonProfiles(text: string): Promise<ProfilesImportResult> {
  const file = JSON.parse(text) as Partial<SurgeonProfilesFile> | null;
  if (!file || typeof file !== 'object' || file.type !== 'surgeon_profiles' || !Array.isArray(file.surgeons)) {
    throw new Error(NOT_SURGEON_PROFILES);
  }
  const userId = useStore.getState().authUser?.id ?? null;
  const known = new Set((await getSurgeons()).map((s) => s.name.trim().toLowerCase()));
  const specialties = await getSubspecialties();
  const result: ProfilesImportResult = { added: 0, skipped: 0, photos: 0 };
  try {
    for (const profile of file.surgeons as SurgeonProfile[]) {
      const name = typeof profile?.name === 'string' ? profile.name.trim() : '';
      if (!name) continue;
      if (known.has(name.toLowerCase())) {
        result.skipped++;
        continue;
      }
      const id = `surgeon_${Date.now()}_${randomBase36(5)}`;
      const specialtyId = localSpecialtyId(profile, name, specialties);
      await createSurgeon({ id, name, subspecialtyId: specialtyId });
      // The primary specialty as "add surgeon" sets it.
      if (specialtyId) await setPrimarySurgeonSpecialty(id, specialtyId);
      known.add(name.toLowerCase());
      const columns: SurgeonUpdate = {};
      if (typeof profile.role === 'string' && profile.role !== '') columns.role = profile.role;
      const photo = await storeProfilePhoto(id, profile, userId);
      if (photo.photo_path || photo.photo_storage_path) result.photos++;
      Object.assign(columns, photo);
      await updateSurgeon(id, columns);
      result.added++;
    }
  } finally {
    useStore.setState({ surgeons: await getSurgeons() });
  }
  if (userId) void useStore.getState()._pushFullBackfill(userId).catch(() => false);
  return result;
}
