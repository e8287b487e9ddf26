/** Shows each new upload notice of the store for six seconds at the bottom of the window. */
import { AlertTriangle } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from '../../store';

export const UPLOAD_NOTICE_MS = 6000;

export function UploadNoticeToast() {
  const notice = useStore((s) => s.uploadNotice);
  const [shown, setShown] = useState<string | null>(null);
  const lastAt = useRef(0);

  useEffect(() => {
    if (!notice || notice.at <= lastAt.current) return;
    lastAt.current = notice.at;
    setShown(notice.message);
    const timer = setTimeout(() => setShown(null), UPLOAD_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  if (shown === null) return null;
  return (
    <div className="upload-toast" role="alert">
      <AlertTriangle size={16} aria-hidden="true" />
      <span>{shown}</span>
    </div>
  );
}
