/**
 * The add-link form of the three video screens. The typed texts are emptied
 * only once the owner's save has succeeded, so a refused save (an offline
 * program, a failed write) leaves them to try again.
 */
import { memo, useState, type KeyboardEvent } from 'react';
import { READ_ONLY_MESSAGE } from '../../db';
import { checkLinkUrl } from '../records';
import { videosLibraryStyles as S } from './styles';
import { videoUrlPlaceholder } from './youtube';

export interface AddLinkFormProps {
  /** Saves the new link (trimmed url and title); rejects with a sentence when it was not saved. */
  onAdd: (url: string, title: string) => Promise<unknown>;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export const AddLinkForm = memo(function AddLinkForm({ onAdd }: AddLinkFormProps) {
  const [url, setUrl] = useState('');
  const [title, setTitle] = useState('');
  const [error, setError] = useState('');

  const submit = async () => {
    const problem = checkLinkUrl(url);
    if (problem) {
      setError(problem);
      return;
    }
    const sentUrl = url;
    const sentTitle = title;
    try {
      await onAdd(url.trim(), title.trim());
    } catch (e) {
      // The read-only notice tells the user already; anything else is said here.
      const message = messageOf(e);
      if (message !== READ_ONLY_MESSAGE) setError(message);
      return;
    }
    // Texts typed while the save ran are the user's next link: they stay.
    setUrl((now) => (now === sentUrl ? '' : now));
    setTitle((now) => (now === sentTitle ? '' : now));
    setError('');
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void submit();
    }
  };

  return (
    <div style={S.linkForm} className="video-add-link">
      <div style={S.linkFormLabel}>Add YouTube video or any video URL</div>
      <div style={S.linkRow}>
        <input
          style={{ ...S.linkInput, flex: 2 }}
          value={url}
          placeholder={videoUrlPlaceholder()}
          aria-label="Video URL"
          onChange={(e) => {
            setUrl(e.target.value);
            setError('');
          }}
          onKeyDown={onKey}
        />
        <input
          style={{ ...S.linkInput, flex: 1 }}
          value={title}
          placeholder="Title (optional)"
          aria-label="Video title"
          onChange={(e) => setTitle(e.target.value)}
          onKeyDown={onKey}
        />
        <button type="button" style={S.addLinkBtn} aria-label="Add link" disabled={!url.trim()} onClick={() => void submit()}>
          Add
        </button>
      </div>
      {error ? (
        <div style={S.linkError} role="alert">
          {error}
        </div>
      ) : null}
    </div>
  );
});
