/** The gate shown while nobody is signed in: e-mail and password, a provider button, and the site's pages. */
import { useState, type FormEvent } from 'react';
import { publicAssetPath } from '../../platform/files';
import { readStorage, useStore } from '../../store';
import { errorText } from '../errorText';
import { openSitePage } from '../sitePages';
import { OAUTH_PROVIDERS } from './providers';

const SIGN_IN_FAILED = 'Sign in failed. Please try again.';

export function SignInScreen() {
  const [email, setEmail] = useState(() => readStorage('brisdel_remembered_email') ?? '');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(true);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [providerBusy, setProviderBusy] = useState<string | null>(null);
  const [resetSending, setResetSending] = useState(false);
  const [resetSent, setResetSent] = useState(false);
  const [resetError, setResetError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const address = email.trim();
    if (!address || !password.trim()) {
      setError('Please enter your email and password.');
      return;
    }
    setError('');
    setBusy(true);
    try {
      await useStore.getState().login(address, password, remember);
    } catch (e) {
      setError(errorText(e, SIGN_IN_FAILED));
      setBusy(false);
    }
  };

  const forgot = async () => {
    const address = email.trim();
    if (!address) {
      setResetError('Enter your email above first, then click Forgot password.');
      return;
    }
    setResetError('');
    setResetSending(true);
    try {
      await useStore.getState().forgotPassword(address);
      setResetSent(true);
    } catch (e) {
      setResetError(errorText(e, 'Something went wrong. Please try again.'));
    } finally {
      setResetSending(false);
    }
  };

  const withProvider = async (id: string) => {
    setError('');
    setProviderBusy(id);
    try {
      await useStore.getState().loginWithOAuth(id, remember);
      // The browser is open; the mark stays until the deep link completes the sign-in.
    } catch (e) {
      setError(errorText(e, SIGN_IN_FAILED));
      setProviderBusy(null);
    }
  };

  return (
    <div className="login-page">
      <div className="login-hero" aria-hidden="true" style={{ backgroundImage: `url("${publicAssetPath('login-bg.jpg')}")` }} />
      <div className="login-form-pane">
        <div className="login-column">
          <img className="login-icon" src={publicAssetPath('app-icon.png')} alt="" width={110} height={110} />
          <h1 className="login-product">Selvane</h1>
          <form className="login-card" onSubmit={submit} noValidate aria-label="Sign in">
            <label className="login-field">
              <span>Email</span>
              <input
                type="email"
                autoComplete="username"
                autoFocus
                placeholder="jane.doe@hospital.org"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <label className="login-field">
              <span>Password</span>
              <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
            </label>
            <div className="login-reset">
              {resetSent ? (
                <span className="login-reset-sent" role="status">✓ Reset link sent — check your inbox</span>
              ) : (
                <button type="button" className="login-text-button" onClick={forgot} disabled={resetSending}>
                  {resetSending ? 'Sending…' : 'Forgot password?'}
                </button>
              )}
              {resetError && <p className="login-error" role="alert">{resetError}</p>}
            </div>
            <label className="login-remember">
              <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
              <span>Remember me on this device</span>
            </label>
            {error && <p className="login-error" role="alert">{error}</p>}
            <button type="submit" className="btn btn-primary login-submit" disabled={busy}>
              {busy ? 'Signing in…' : 'Sign in'}
            </button>
            <div className="login-divider" role="separator">
              <span>Or</span>
            </div>
            {OAUTH_PROVIDERS.filter((p) => !p.hidden).map((p) => (
              <button
                key={p.id}
                type="button"
                className="btn login-provider"
                aria-label={`Continue with ${p.label}`}
                disabled={!p.enabled || providerBusy !== null || busy}
                onClick={() => withProvider(p.id)}
              >
                <p.icon size={18} />
                <span>{providerBusy === p.id ? '…' : p.label}</span>
              </button>
            ))}
            <button type="button" className="login-text-button login-trouble" onClick={() => openSitePage('support')}>
              Trouble signing in? Email us and we'll help you sort it out.
            </button>
          </form>
          <p className="login-signup">
            Don't have an account?{' '}
            <button type="button" className="login-text-button strong" onClick={() => openSitePage('signup')}>
              Sign up free
            </button>
          </p>
        </div>
      </div>
    </div>
  );
}
