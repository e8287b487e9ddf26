/** The SQL repositories over the vault, one module per table family. */
import type { Repositories } from './contracts';
import { sqlCart } from './cart';
import { sqlLibrary } from './library';
import { sqlMedia } from './media';
import { sqlPersonal } from './personal';
import { sqlPreferences } from './preferences';
import { sqlProcedures } from './procedures';
import { sqlShared } from './shared';
import { sqlSurgeons } from './surgeons';

export const sqlRepositories: Repositories = {
  ...sqlProcedures,
  ...sqlShared,
  ...sqlSurgeons,
  ...sqlPreferences,
  ...sqlCart,
  ...sqlMedia,
  ...sqlLibrary,
  ...sqlPersonal,
};
