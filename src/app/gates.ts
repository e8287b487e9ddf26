/** Which screen the root shows: the gates in order of precedence, then the shell. */

export type RootScreen = 'signIn' | 'profile' | 'loading' | 'dbError' | 'shell';

export interface GateFields {
  isAuthenticated: boolean;
  needsProfile: boolean;
  loading: boolean;
  dbError: string | null;
}

export function chooseScreen({ isAuthenticated, needsProfile, loading, dbError }: GateFields): RootScreen {
  if (!isAuthenticated) return 'signIn';
  if (needsProfile) return 'profile';
  if (loading) return 'loading';
  if (dbError) return 'dbError';
  return 'shell';
}
