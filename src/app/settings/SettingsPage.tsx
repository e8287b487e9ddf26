/**
 * The settings page. This build carries its API keys section (the two AI
 * key cards); the page's other sections are not part of it yet.
 */
import { ClaudeKeyCard } from '../../research/keys/ClaudeKeyCard';
import { GeminiKeyCard } from '../../research/keys/GeminiKeyCard';

export function SettingsPage() {
  return (
    <div className="settings-page" data-view="Settings">
      <h2 className="settings-title">Settings</h2>
      <section id="settings-keys" className="settings-section" aria-label="API Keys">
        <GeminiKeyCard />
        <ClaudeKeyCard />
      </section>
    </div>
  );
}
