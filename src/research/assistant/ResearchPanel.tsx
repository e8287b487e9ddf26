/** The "Research & AI" side panel over the right edge of the window, open while the store says so. */
import { useStore } from '../../store';
import { AssistantChat } from './AssistantChat';
import './assistant.css';

export function ResearchPanel() {
  const open = useStore((s) => s.aiPanelOpen);
  if (!open) return null;
  const close = () => useStore.getState().closeAIPanel();
  const goToSettings = () => {
    useStore.getState().setActiveNav('settings');
    close();
  };
  return (
    <>
      <div className="research-backdrop" data-testid="research-backdrop" onClick={close} />
      <aside className="research-panel mobile-sheet" role="complementary" aria-label="Research & AI">
        <div className="research-panel-head">
          <h2 className="research-panel-title">Research &amp; AI</h2>
          <button type="button" className="research-panel-close" aria-label="Close" title="Close" onClick={close}>
            ✕
          </button>
        </div>
        <AssistantChat onGoToSettings={goToSettings} />
      </aside>
    </>
  );
}
