/**
 * One AI service's key card of the settings page: enter, test, store and
 * remove the user's own key. The stored key is the store's; the card keeps
 * only the text being edited and the outcome of the last test.
 */
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { openExternalLink } from '../../lib/links';
import type { KeyTestResult } from './services';
import './keys.css';

export const SAVED_FLAG_MS = 2000;

export interface KeyCardProps {
  icon: ReactNode;
  title: string;
  description: string;
  placeholder: string;
  linkText: string;
  /** The console's base address; its host name shows in the link. */
  consoleUrl: string;
  consolePath: string;
  successText: string;
  note: string;
  storedKey: string;
  save(key: string): Promise<void>;
  test(key: string): Promise<KeyTestResult>;
}

type TestState = 'none' | 'testing' | 'ok' | 'fail';

const TEST_LABELS: Record<TestState, string> = {
  none: 'Test Connection',
  testing: 'Testing…',
  ok: '✓ Connected',
  fail: '✗ Failed',
};

function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

export function KeyCard(props: KeyCardProps) {
  const { storedKey } = props;
  const connected = storedKey !== '';
  // The badge says the stored key works; a failed test leaves that in doubt, so it stays hidden until the next
  // edit or test.
  const [field, setField] = useState(storedKey);
  const [testState, setTestState] = useState<TestState>('none');
  const [error, setError] = useState('');
  const [saved, setSaved] = useState(false);
  const testing = useRef(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // A key stored elsewhere (another card, a start-up load) replaces the edited text.
  const [shownKey, setShownKey] = useState(storedKey);
  if (shownKey !== storedKey) {
    setShownKey(storedKey);
    setField(storedKey.trim());
  }
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const trimmed = field.trim();

  const runTest = async () => {
    if (!trimmed || testing.current) return;
    testing.current = true;
    setTestState('testing');
    setError('');
    const result = await props.test(trimmed);
    testing.current = false;
    setTestState(result.ok ? 'ok' : 'fail');
    if (!result.ok) setError(result.error);
  };

  const runSave = async () => {
    if (!trimmed) return;
    try {
      await props.save(trimmed);
    } catch {
      // The store keeps the old key; the field keeps what was typed.
      return;
    }
    setSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), SAVED_FLAG_MS);
  };

  const disconnect = async () => {
    try {
      await props.save('');
    } catch {
      return;
    }
    setField('');
    setTestState('none');
  };

  const consoleAddress = props.consoleUrl + props.consolePath;
  const saveLabel = saved ? '✓ Saved' : connected ? 'Update Key' : 'Save & Connect';

  return (
    <section className="key-card" aria-label={props.title}>
      <div className="key-card-head">
        <div>
          <h3 className="key-card-title">
            {props.icon} {props.title}
          </h3>
          <p className="key-card-description">{props.description}</p>
        </div>
        {connected && testState !== 'fail' && <span className="key-card-badge">● Connected</span>}
      </div>
      <label className="key-card-field">
        <span className="key-card-label">API Key</span>
        <input
          type="password"
          className="key-card-input"
          autoComplete="off"
          spellCheck={false}
          placeholder={props.placeholder}
          value={field}
          onChange={(e) => {
            setField(e.target.value);
            setTestState('none');
          }}
        />
      </label>
      <a
        className="key-card-link"
        href={consoleAddress}
        onClick={(e) => {
          e.preventDefault();
          void openExternalLink(consoleAddress);
        }}
      >
        {props.linkText} {hostOf(props.consoleUrl)} →
      </a>
      <div className="key-card-buttons">
        <button type="button" className={`key-card-button key-card-test test-${testState}`} disabled={!trimmed || testState === 'testing'} onClick={() => void runTest()}>
          {TEST_LABELS[testState]}
        </button>
        <button type="button" className={`key-card-button key-card-save${saved ? ' saved' : ''}`} disabled={!trimmed} onClick={() => void runSave()}>
          {saveLabel}
        </button>
        {connected && (
          <button type="button" className="key-card-button key-card-disconnect" onClick={() => void disconnect()}>
            Disconnect
          </button>
        )}
      </div>
      {error !== '' && <p className="key-card-error">{error}</p>}
      {testState === 'ok' && <p className="key-card-success">{props.successText}</p>}
      <p className="key-card-note">{props.note}</p>
    </section>
  );
}
