/**
 * How the evidence and video screens tell a failed write: a read-only
 * refusal already raised the offline notice, so it stays with that alone;
 * anything else is shown as a sentence in an error box.
 */
import { READ_ONLY_MESSAGE } from '../../db';
import { showErrorMessage } from '../../platform/files';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export const isReadOnlyRefusal = (e: unknown) => messageOf(e) === READ_ONLY_MESSAGE;

/** The sentence shown for a failure (the writer's own sentences pass unchanged). */
export function failureSentence(e: unknown, prefix = 'The change was not saved: '): string {
  const text = messageOf(e).trim() || 'an unknown error';
  // A message that already is a sentence (the content writer's) is shown as it is.
  if (/^[A-Z].* .*[.!?]$/.test(text)) return text;
  return `${prefix}${text}${/[.!?]$/.test(text) ? '' : '.'}`;
}

/** Tells the user about a failed write, unless the read-only notice already did. */
export function reportWriteFailure(e: unknown, prefix?: string): void {
  if (isReadOnlyRefusal(e)) return;
  console.warn('[research/evidence] a write failed:', messageOf(e));
  void showErrorMessage(failureSentence(e, prefix));
}
