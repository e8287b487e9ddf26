/** How the sidebar names the signed-in account. */
import type { AuthUser } from '../../store';

const words = (name: string | null | undefined) => (name ?? '').trim().split(/\s+/).filter(Boolean);

/** "Ana Beth Roe" → "AB": the first letters of the first two words, upper case; "?" without a name. */
export function initialsOf(name: string | null | undefined): string {
  const letters = words(name)
    .map((w) => w[0])
    .join('')
    .slice(0, 2)
    .toUpperCase();
  return letters || '?';
}

/** "Ana Beth Roe" → "Dr. Roe"; "" without a name. */
export function doctorDisplayName(name: string | null | undefined): string {
  const w = words(name);
  return w.length ? `Dr. ${w[w.length - 1]}` : '';
}

type Account = Pick<AuthUser, 'name' | 'email' | 'role'> | null | undefined;

/** The account's name; else its e-mail address before the "@", upper case; else "USER". */
export function identityText(user: Account): string {
  const name = (user?.name ?? '').trim();
  if (name) return name;
  const local = (user?.email ?? '').split('@')[0].toUpperCase();
  return local || 'USER';
}

/** The bold line: "Dr. <last name>" when the account has a name, else the identity text. */
export function nameLine(user: Account): string {
  return doctorDisplayName(user?.name) || identityText(user);
}

/** The small grey line: the role, else the e-mail address; null when neither is known. */
export function secondLine(user: Account): string | null {
  return user?.role || user?.email || null;
}
