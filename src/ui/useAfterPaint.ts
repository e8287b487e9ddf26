import { useEffect, useState } from 'react';

/**
 * `value` once the screen has been drawn with it: a change shows here one
 * painted frame later (the next animation frame, then a task after it), so
 * work that follows it does not hold up the frame that shows the change.
 * A change undone within that frame is never shown.
 */
export function useAfterPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    if (Object.is(shown, value)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setShown(value), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [value, shown]);
  return shown;
}
