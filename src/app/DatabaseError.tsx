import { AlertTriangle } from 'lucide-react';

/** Shown instead of the app when the vault could not be opened; "Retry" reloads the page, which starts up again. */
export function DatabaseError({ message }: { message: string }) {
  return (
    <main className="db-error" data-testid="database-error" role="alert">
      <AlertTriangle className="db-error-icon" aria-hidden="true" size={40} />
      <h1>Database failed to load</h1>
      <p>Selvane could not open its database. Your data is safe — this is usually a permissions issue or a first-launch quirk.</p>
      <pre>{message}</pre>
      <p className="db-error-hint">Try quitting and relaunching. If the problem persists, contact support with the error above.</p>
      <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
        Retry
      </button>
    </main>
  );
}
