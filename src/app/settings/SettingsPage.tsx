/**
 * The settings page: one scrolling column of cards under a jump bar —
 * Appearance, Backup & Restore, Cloud Sync, Media Library, the AI keys, Help
 * and About. It owns the guided tour, the release notes and the update
 * dialog it opens.
 */
import { BookOpen, Cloud, HardDrive, Moon, Sparkles, Sun } from 'lucide-react';
import { useEffect, useState } from 'react';
import { openExternalLink } from '../../lib/links';
import { sitePageUrl } from '../../lib/site';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { publicAssetPath } from '../../platform/files';
import { ClaudeKeyCard } from '../../research/keys/ClaudeKeyCard';
import { GeminiKeyCard } from '../../research/keys/GeminiKeyCard';
import { useStore } from '../../store';
import { removeStorage } from '../../store/browserStorage';
import { GuidedTour } from '../tour/GuidedTour';
import { OFFLINE_TEXT, checkFailureText, type UpdateRecord } from '../update/checkForUpdate';
import { UpdateDialog } from '../update/UpdateDialog';
import { LATEST_RELEASE_VERSION, RELEASE_NOTES } from '../whatsnew/releaseNotes';
import { WhatsNewDialog } from '../whatsnew/WhatsNewDialog';
import { helpTopics, toggleTopic } from './helpTopics';
import { MediaLibrarySection } from './MediaLibrarySection';
import { takeRequestedSection } from './settingsJump';
import { LOCAL_ITEMS, SYNCED_ITEMS, sessionSyncLine, syncIntro, syncStates, syncStateView } from './syncText';
import { chooseTheme, readTheme, type Theme } from './theme';
import { backUpWithDialog, restoreWithDialog, type BackupResult } from '../../store/vaultBackup';
import './settings.css';

export const ONBOARDED_KEY = 'brisdel_onboarded_v1';

export const JUMP_TARGETS = [
  ['Appearance', 'settings-appearance'],
  ['Backup', 'settings-backup'],
  ['Cloud Sync', 'settings-sync'],
  ['Media', 'settings-media'],
  ['API Keys', 'settings-keys'],
  ['Help', 'settings-help'],
  ['About', 'settings-about'],
] as const;

export const CLAUDE_MODEL = 'claude-sonnet-4-6';
export const GEMINI_MODEL = 'gemini-2.0-flash-lite';

type CheckState = 'idle' | 'checking' | 'current' | 'found' | 'error';

function JumpBar() {
  return (
    <nav className="settings-jumpbar" aria-label="Settings sections">
      {JUMP_TARGETS.map(([label, anchor]) => (
        <button
          key={anchor}
          type="button"
          className="settings-jump"
          onClick={() => document.getElementById(anchor)?.scrollIntoView({ behavior: 'smooth', block: 'start' })}
        >
          {label}
        </button>
      ))}
    </nav>
  );
}

function AppearanceCard() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  const choose = (next: Theme) => {
    setTheme(next);
    void chooseTheme(next, useStore.getState().authUser?.id);
  };
  return (
    <section id="settings-appearance" className="settings-card" aria-label="Appearance">
      <h3 className="settings-card-title">
        <Moon size={16} aria-hidden="true" /> Appearance
      </h3>
      <p className="settings-card-text">Choose how Selvane looks. Dark mode suits low-light OR use.</p>
      <div className="settings-row">
        {(['light', 'dark'] as const).map((t) => (
          <button key={t} type="button" className={`settings-theme${theme === t ? ' current' : ''}`} aria-pressed={theme === t} onClick={() => choose(t)}>
            {t === 'light' ? <Sun size={15} aria-hidden="true" /> : <Moon size={15} aria-hidden="true" />}
            {t === 'light' ? 'Light' : 'Dark'}
          </button>
        ))}
      </div>
    </section>
  );
}

const BACKUP_TEXT = 'Save a local copy of all your procedures, surgeons, and preferences, or restore from a previous backup.';

function BackupCard({ desktopShell }: { desktopShell: boolean }) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<BackupResult | null>(null);

  const backUp = async () => {
    setBusy(true);
    setResult(null);
    try {
      setResult(await backUpWithDialog(() => useStore.getState().saveAll()));
    } finally {
      setBusy(false);
    }
  };
  const restore = async () => {
    try {
      const answer = await restoreWithDialog(() => {
        setBusy(true);
        setResult(null);
      });
      if (answer) setResult(answer);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section id="settings-backup" className="settings-card" aria-label="Backup & Restore">
      <h3 className="settings-card-title">
        <HardDrive size={16} aria-hidden="true" /> Backup &amp; Restore
      </h3>
      <p className="settings-card-text">{desktopShell ? BACKUP_TEXT : `${BACKUP_TEXT} Only available in the desktop app.`}</p>
      {desktopShell && (
        <>
          <div className="settings-row">
            <button type="button" className="settings-btn settings-btn-primary" disabled={busy} onClick={() => void backUp()}>
              {busy ? 'Working…' : 'Back Up Now'}
            </button>
            <button type="button" className="settings-btn settings-btn-danger" disabled={busy} onClick={() => void restore()}>
              Restore From Backup…
            </button>
          </div>
          {result && (
            <p className={`settings-result ${result.type}`} role="status">
              {result.message}
            </p>
          )}
          <p className="settings-note">
            Backs up procedure data, steps, implants, surgeons, and preferences. Photos and uploaded files (stored separately on disk) are not
            included in this quick backup.
          </p>
        </>
      )}
    </section>
  );
}

function CloudSyncCard() {
  const status = useStore((s) => s.syncStatus);
  const pending = useStore((s) => s.syncPendingCount);
  const email = useStore((s) => s.authUser?.email ?? '');
  const lastSyncedAt = useStore((s) => s.lastSyncedAt);
  const [pulling, setPulling] = useState(false);
  const [lastPull, setLastPull] = useState<Date | null>(null);
  const view = syncStateView(status, lastSyncedAt);

  const pullNow = async () => {
    const accountId = useStore.getState().authUser?.id;
    if (!accountId || pulling) return;
    setPulling(true);
    try {
      const [{ pullAll }, { runOutboxTick }] = await Promise.all([import('../../lib/sync'), import('../../lib/outbox')]);
      await Promise.allSettled([pullAll(accountId), runOutboxTick()]);
      setLastPull(new Date());
    } catch {
      // the pull reports its own failures through the sync status
    } finally {
      setPulling(false);
    }
  };

  return (
    <section id="settings-sync" className="settings-card" aria-label="Cloud Sync">
      <div className="settings-card-head">
        <h3 className="settings-card-title">
          <Cloud size={16} aria-hidden="true" /> Cloud Sync
        </h3>
        <span
          className={`settings-sync-pill ${view.state}`}
          style={{ color: view.color, borderColor: `color-mix(in srgb, ${view.color} 35%, transparent)` }}
          aria-label={`Sync status: ${view.label}`}
        >
          <span className="settings-sync-dot" style={{ background: view.color, boxShadow: view.state === 'syncing' ? `0 0 6px ${view.color}` : undefined }} />
          {view.label}
        </span>
      </div>
      <p className="settings-card-text">{syncIntro(pending)}</p>
      {email && <p className="settings-sync-session">{sessionSyncLine(lastSyncedAt)}</p>}
      <div className="settings-legend">
        <div className="settings-legend-title">What the dot in your sidebar means</div>
        {syncStates(lastSyncedAt).map((s) => (
          <div key={s.state} className="settings-legend-row">
            <span className="settings-sync-dot" style={{ background: s.color }} />
            <strong style={{ color: s.color }}>{s.label}</strong>
            <span>{s.description}</span>
          </div>
        ))}
      </div>
      <div className="settings-sync-boxes">
        <div className="settings-sync-box synced">
          <div className="settings-sync-box-title">✓ Syncs across devices</div>
          {SYNCED_ITEMS.map((item) => (
            <div key={item}>· {item}</div>
          ))}
        </div>
        <div className="settings-sync-box local">
          <div className="settings-sync-box-title">✗ Stays local only</div>
          {LOCAL_ITEMS.map((item) => (
            <div key={item}>· {item}</div>
          ))}
        </div>
      </div>
      <div className="settings-sync-foot">
        <div className="settings-note">
          {email ? (
            <>
              <div>
                Signed in as <strong>{email}</strong>
              </div>
              {lastPull && <div>Last manual pull: {lastPull.toLocaleTimeString()}</div>}
            </>
          ) : (
            'Running offline — sign in to enable sync.'
          )}
        </div>
        {email && (
          <button type="button" className="settings-btn" disabled={pulling} onClick={() => void pullNow()}>
            {pulling ? '⟳ Pulling…' : '⟳ Pull now'}
          </button>
        )}
      </div>
    </section>
  );
}

function HelpCard({ onTour }: { onTour: () => void }) {
  const [open, setOpen] = useState<number | null>(null);
  return (
    <section id="settings-help" className="settings-card" aria-label="How to Use Selvane">
      <h3 className="settings-card-title">
        <BookOpen size={16} aria-hidden="true" /> How to Use Selvane
      </h3>
      <p className="settings-card-text">A complete guide to every feature in the app. Click any topic to expand it.</p>
      <div className="settings-row">
        <button type="button" className="settings-btn settings-btn-primary" onClick={onTour}>
          <Sparkles size={14} aria-hidden="true" /> Guided Tour
        </button>
        <button
          type="button"
          className="settings-btn"
          title="Opens the interactive walkthrough in your browser — handy for sharing with a colleague"
          onClick={() => void openExternalLink(sitePageUrl('residentGuide'))}
        >
          Open on the web ↗
        </button>
      </div>
      <div className="settings-help-list">
        {helpTopics.map((topic, i) => {
          const isOpen = open === i;
          return (
            <div key={topic.title} className={`settings-help-topic${isOpen ? ' open' : ''}`}>
              <button type="button" className="settings-help-head" aria-expanded={isOpen} onClick={() => setOpen((o) => toggleTopic(o, i))}>
                <span className="settings-help-icon">{topic.icon}</span>
                <span className="settings-help-title">{topic.title}</span>
                <span className="settings-help-arrow" aria-hidden="true">
                  ▼
                </span>
              </button>
              {isOpen && <div className="settings-help-body">{topic.body}</div>}
            </div>
          );
        })}
      </div>
    </section>
  );
}

function AboutCard({ desktopShell, onReleaseNotes }: { desktopShell: boolean; onReleaseNotes: () => void }) {
  const [check, setCheck] = useState<CheckState>('idle');
  const [found, setFound] = useState<UpdateRecord | null>(null);
  const [offered, setOffered] = useState<UpdateRecord | null>(null);
  const [failure, setFailure] = useState(OFFLINE_TEXT);

  const runCheck = async () => {
    setCheck('checking');
    try {
      const answer = await invoke('plugin:updater|check');
      if (answer) {
        const record: UpdateRecord = { ...answer, available: true };
        setFound(record);
        setCheck('found');
      } else {
        setCheck('current');
      }
    } catch (e) {
      console.warn('[Selvane] Manual update check failed:', e);
      setFailure(checkFailureText(e));
      setCheck('error');
    }
  };

  return (
    <section id="settings-about" className="settings-card settings-about" aria-label="About">
      <div className="settings-about-band">
        <img src={publicAssetPath('app-icon.png')} alt="" width={80} height={80} className="settings-about-icon" />
        <div>
          <div className="settings-about-name">Selvane</div>
          <div className="settings-about-version">Version {LATEST_RELEASE_VERSION}</div>
        </div>
      </div>
      <dl className="settings-about-rows">
        <dt>Claude Model</dt>
        <dd>{CLAUDE_MODEL}</dd>
        <dt>Gemini Model</dt>
        <dd>{GEMINI_MODEL}</dd>
        <dt>Evidence Search</dt>
        <dd>PubMed / NCBI (free)</dd>
        <dt>What's New</dt>
        <dd>
          <button type="button" className="settings-link" onClick={onReleaseNotes}>
            View release notes →
          </button>
        </dd>
        {desktopShell && (
          <>
            <dt>Updates</dt>
            <dd className="settings-update">
              {check === 'found' && found ? (
                <button type="button" className="settings-btn settings-btn-primary" onClick={() => setOffered(found)}>
                  Install now
                </button>
              ) : (
                <button type="button" className="settings-btn" disabled={check === 'checking'} onClick={() => void runCheck()}>
                  {check === 'checking' ? 'Checking…' : 'Check if you are up to date'}
                </button>
              )}
              {check === 'current' && <span className="settings-update-ok">You're up to date</span>}
              {check === 'found' && found && <span className="settings-update-found">Version {found.version} is available</span>}
              {check === 'error' && <span className="settings-update-error">{failure}</span>}
            </dd>
          </>
        )}
      </dl>
      {offered && <UpdateDialog update={offered} onDismiss={() => setOffered(null)} />}
    </section>
  );
}

export function SettingsPage() {
  const desktopShell = hasNativeBridge();
  const [tourOpen, setTourOpen] = useState(false);
  const [notesOpen, setNotesOpen] = useState(false);
  // Opened for one section (F1 opens Help): that section comes to the top.
  useEffect(() => {
    const anchor = takeRequestedSection();
    if (anchor) document.getElementById(anchor)?.scrollIntoView({ block: 'start' });
  }, []);

  return (
    <div className="settings-page" data-view="Settings">
      <JumpBar />
      <AppearanceCard />
      <BackupCard desktopShell={desktopShell} />
      <CloudSyncCard />
      <section id="settings-media" className="settings-section" aria-label="Media Library">
        <MediaLibrarySection />
      </section>
      <section id="settings-keys" className="settings-section" aria-label="API Keys">
        <GeminiKeyCard />
        <ClaudeKeyCard />
      </section>
      <HelpCard
        onTour={() => {
          removeStorage(ONBOARDED_KEY);
          setTourOpen(true);
        }}
      />
      <AboutCard desktopShell={desktopShell} onReleaseNotes={() => setNotesOpen(true)} />
      {notesOpen && <WhatsNewDialog releases={RELEASE_NOTES} onClose={() => setNotesOpen(false)} />}
      {tourOpen && <GuidedTour onClose={() => setTourOpen(false)} />}
    </div>
  );
}
