/**
 * Accounts on a test's private selvane-cloud: signing one up through the
 * auth API (as the sign-up form does) and reading rows back with SQL.
 */
import type { CloudServer } from '../../cloud/tests/helpers/cloud';

/** A text as an SQL literal. */
export const sqlText = (v: string) => `'${v.replace(/'/g, "''")}'`;

/** The rows an SQL query answers, one line each. */
export const sqlRows = (cloud: CloudServer, sql: string): string[] => cloud.sql(sql).split('\n').filter((l) => l !== '');

/** Signs an account up and answers its user id. */
export async function signUp(cloud: CloudServer, email: string, password: string, fullName = 'Ana Roe'): Promise<string> {
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, data: { full_name: fullName } }),
  });
  if (!res.ok) throw new Error(`sign-up of ${email} failed: ${res.status} ${await res.text()}`);
  const [id] = sqlRows(cloud, `select id from auth.users where email = ${sqlText(email)}`);
  if (!id) throw new Error(`no user row for ${email}`);
  return id;
}

/** The surgeons of the small library, by id. */
export const LIBRARY_SURGEONS: readonly (readonly [id: string, name: string])[] = [
  ['dr_ana', 'Dr Ana Roe'],
  ['dr_bo', 'Dr Bo Lin'],
];

/**
 * Signs an account up and seeds its cloud with a small library: the Knee
 * specialty (Total Knee Arthroplasty, Partial Knee), the Hip specialty (Total
 * Hip) and the given surgeons. Answers the user id.
 */
export async function signUpWithLibrary(
  cloud: CloudServer,
  email: string,
  password: string,
  surgeons: readonly (readonly [id: string, name: string])[] = LIBRARY_SURGEONS,
): Promise<string> {
  const userId = await signUp(cloud, email, password);
  const u = sqlText(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0), (${u}, 'hip', 'Hip', 1)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${u}, 'uka', 'knee', 'Partial Knee', '[]', 1), (${u}, 'tha', 'hip', 'Total Hip', '[]', 0)`);
  const rows = surgeons.map(([id, name]) => `(${u}, ${sqlText(id)}, ${sqlText(name)}, 'surgeon')`).join(', ');
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values ${rows}`);
  return userId;
}
