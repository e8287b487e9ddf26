/** The Google Gemini key of the literature search's evidence summaries. */
import { Sparkles } from 'lucide-react';
import { useStore } from '../../store';
import { KeyCard } from './KeyCard';
import { geminiConsoleUrl, testGeminiKey } from './services';

export function GeminiKeyCard() {
  const storedKey = useStore((s) => s.geminiKey);
  return (
    <KeyCard
      icon={<Sparkles size={16} aria-hidden="true" />}
      title="Google Gemini"
      description="Connect your Google Gemini API key to enable AI-powered evidence summaries in Literature Search."
      placeholder="AIza..."
      linkText="Don't have a key? Get a free one at"
      consoleUrl={geminiConsoleUrl()}
      consolePath="/app/apikey"
      successText="Gemini key is valid. Literature Search AI summaries are ready."
      note="Free tier: 15 requests/min, 1,500/day — more than enough for clinical use. Your key is stored locally."
      storedKey={storedKey}
      save={(key) => useStore.getState().saveGeminiKey(key)}
      test={(key) => testGeminiKey(key)}
    />
  );
}
