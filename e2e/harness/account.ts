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
