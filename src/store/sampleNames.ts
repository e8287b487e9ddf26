/**
 * The names of the built-in sample case that the store itself needs: the
 * tour imports the sample under them, and deleting the sample cleans up its
 * own surgeon and specialty by them.
 */

export const SAMPLE_PROCEDURE_NAME = 'Total Knee Arthroplasty';
/** The sample's own id, so that it never matches a procedure of the user's own. */
export const SAMPLE_PROCEDURE_ID = 'sample_tka';
/** The sample's name when the library already has a procedure of its usual name. */
export const SAMPLE_BESIDE_NAME = 'Total Knee Arthroplasty (Sample)';
export const SAMPLE_SURGEON_NAME = 'Dr. Hollis';
export const SAMPLE_SPECIALTY_NAME = 'Arthroplasty';
