/**
 * The strip that tells the user a change was not saved because the open
 * shared program is offline. It follows the store's `readOnlyBlockedAt`:
 * shown after each refused write and kept until 4 s after the latest one.
 */
import { WifiOff } from 'lucide-react';
import { useEffect, useState, type CSSProperties } from 'react';
import { useStore } from '../store';

export const READ_ONLY_NOTICE_MS = 4000;
export const READ_ONLY_NOTICE_TEXT = 'Offline — shared program content is read-only until you reconnect.';

const STRIP: CSSProperties = {
  position: 'fixed',
  bottom: 20,
  left: '50%',
  transform: 'translateX(-50%)',
  zIndex: 300,
  maxWidth: '90vw',
  background: '#1f2937',
  color: '#fcd34d',
  fontSize: 12.5,
  fontWeight: 600,
  borderRadius: 9,
  padding: '10px 16px',
  boxShadow: '0 8px 24px rgba(0,0,0,0.35)',
  display: 'flex',
  alignItems: 'center',
  gap: 8,
};

export function ReadOnlyNotice() {
  const blockedAt = useStore((s) => s.readOnlyBlockedAt);
  const [lastShown, setLastShown] = useState(0);
  const visible = blockedAt > lastShown;

  useEffect(() => {
    if (!visible) return;
    const timer = setTimeout(() => setLastShown(useStore.getState().readOnlyBlockedAt), READ_ONLY_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [visible, blockedAt]);

  if (!visible) return null;
  return (
    <div role="status" style={STRIP}>
      <WifiOff size={14} style={{ flexShrink: 0 }} aria-hidden />
      <span>{READ_ONLY_NOTICE_TEXT}</span>
    </div>
  );
}
