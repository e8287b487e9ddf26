/** The transaction helper of the repository functions (see handle.ts for how it stays atomic). */
export { withTransaction } from './handle';
