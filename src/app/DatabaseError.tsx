import { AlertTriangle } from 'lucide-react';

/** Shown instead of the app when the vault could not be opened at start-up; "Retry" runs start-up again. */
export function DatabaseError({ message }: { message: string }) {
  return (
    <main data-testid="database-error" role="alert" style={{ maxWidth: '36rem', margin: '15vh auto', textAlign: 'center' }}>
      <AlertTriangle aria-hidden="true" size={40} />
      <h1>Database failed to load</h1>
      <p>Selvane could not open its database. Your data is safe — this is usually a permissions issue or a first-launch quirk.</p>
      <pre style={{ whiteSpace: 'pre-wrap', textAlign: 'left' }}>{message}</pre>
      <p>Try quitting and relaunching. If the problem persists, contact support with the error above.</p>
      <button type="button" onClick={() => window.location.reload()}>
        Retry
      </button>
    </main>
  );
}
