/** The Anthropic key of the research and AI panel and the Claude summaries. */
import { Bot } from 'lucide-react';
import { useStore } from '../../store';
import { KeyCard } from './KeyCard';
import { anthropicConsoleUrl, testClaudeKey } from './services';

export function ClaudeKeyCard() {
  const storedKey = useStore((s) => s.apiKey);
  return (
    <KeyCard
      icon={<Bot size={16} aria-hidden="true" />}
      title="Claude AI"
      description="Connect your Anthropic API key to enable the Claude AI assistant for procedure questions."
      placeholder="sk-ant-..."
      linkText="Don't have a key? Get one at"
      consoleUrl={anthropicConsoleUrl()}
      consolePath="/settings/keys"
      successText="API key is valid. Claude AI is ready to use."
      note="Your API key is stored locally on your device. Usage is billed directly through your Anthropic account."
      storedKey={storedKey}
      save={(key) => useStore.getState().saveApiKey(key)}
      test={testClaudeKey}
    />
  );
}
