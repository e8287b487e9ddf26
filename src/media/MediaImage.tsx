/**
 * A picture of a stored file, wherever it lives: the local copy (as an object
 * URL inside the desktop shell), a direct URL, or the stored object's signed
 * URL. `useMediaSource` is the resolver; `MediaImage` shows its answer or a
 * fallback.
 */
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { hasNativeBridge } from '../platform/bridge';
import { isDirectUrl, resolveMediaSource } from '../lib/media';

function initialSource(path: string | null | undefined): string | null {
  return !hasNativeBridge() && isDirectUrl(path) ? path : null;
}

/**
 * The display URL of a file. A result that arrives after a newer request or
 * after unmount is dropped (an object URL among them revoked); the previous
 * object URL is revoked when a new value replaces it and on unmount.
 */
export function useMediaSource(path: string | null | undefined, storagePath: string | null | undefined): string | null {
  const [source, setSource] = useState<{ url: string | null; objectUrl: boolean }>(() => ({ url: initialSource(path), objectUrl: false }));

  useEffect(() => {
    let current = true;
    resolveMediaSource(path, storagePath)
      .catch(() => ({ url: null, objectUrl: false }))
      .then((next) => {
        if (!current) {
          if (next.objectUrl && next.url) URL.revokeObjectURL(next.url);
          return;
        }
        setSource(next);
      });
    return () => {
      current = false;
    };
  }, [path, storagePath]);

  // Revoke an object URL once it is replaced or the element goes away.
  useEffect(() => {
    if (!source.objectUrl || !source.url) return;
    const url = source.url;
    return () => URL.revokeObjectURL(url);
  }, [source]);

  return source.url;
}

export interface MediaImageProps {
  path?: string | null;
  storagePath?: string | null;
  alt?: string;
  style?: CSSProperties;
  className?: string;
  fallback?: ReactNode;
  onErrorFallback?: () => void;
}

export function MediaImage({ path, storagePath, alt = '', style, className, fallback = null, onErrorFallback }: MediaImageProps) {
  const url = useMediaSource(path, storagePath);
  const [failedUrl, setFailedUrl] = useState<string | null>(null);

  if ((!path && !storagePath) || !url || failedUrl === url) return <>{fallback}</>;
  return (
    <img
      src={url}
      alt={alt}
      style={style}
      className={className}
      onError={() => {
        setFailedUrl(url);
        onErrorFallback?.();
      }}
    />
  );
}
