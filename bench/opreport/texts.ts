// The texts the operative-report benchmarks time: a 130-word note and about
// 2,600 words of dictation made of the invented corpus's reports.
import { CORPUS } from '../../src/transfer/opreport/corpus/reports';

export const words = (t: string) => t.split(/\s+/).filter(Boolean).length;

export const NOTE = `Procedure: Right carpal tunnel release.
Surgeon: Dr. Ambrose Kittredge
Patient: Linnea Ostergaard-Pike, MRN 44120987, seen 03/02/2025.
Anesthesia: Local anesthesia with sedation.
Forearm tourniquet was inflated to 250 mmHg. A longitudinal palmar incision was made in line with the radial border of the ring finger. The palmar fascia was divided. The transverse carpal ligament was released completely under direct vision and the median nerve was protected. The motor branch was identified and preserved. The wound was irrigated and closed with 4-0 nylon horizontal mattress sutures. Soft dressing applied.
Plan: No DVT prophylaxis. Soft dressing for 3 days. Elevate the hand. Return to clinic in 12 days for suture removal. Her husband, Torvald Pike, will drive her home.`;

/** About 2,600 words of dictation: the corpus's narrative reports one after another. */
export function longDictation(): string {
  const parts: string[] = [];
  for (let i = 0; words(parts.join('\n\n')) < 2600; i++) parts.push(CORPUS[i % CORPUS.length].text.replace(/\r\n/g, '\n'));
  return parts.join('\n\n');
}
