/**
 * The nine standard patient positions and their pictures, served with the
 * application under /positions/ (drawn by scripts/make-positions.mjs from the
 * same list).
 */
import { publicAssetPath } from '../../platform/files';
import list from './positions.json';

export const STANDARD_POSITIONS: readonly string[] = list.map((p) => p.name);

export const POSITION_PICTURES: Readonly<Record<string, string>> = Object.fromEntries(
  list.map((p) => [p.name, publicAssetPath(`positions/${p.file}`)]),
);

/** The prefix of a `selected_position` that names an uploaded picture (a media row id follows). */
export const CUSTOM_POSITION_PREFIX = 'custom_';
