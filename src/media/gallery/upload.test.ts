import { afterEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../../store';
import { uploadWithNotice } from './upload';

describe('uploadWithNotice when the cloud cannot take the file', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    {
      desktopShell: true,
      fileName: 'knee.png',
      notice: '"knee.png" is saved on this device but could not reach the cloud — it will retry automatically.',
      result: { ok: false, rolledBack: false },
      deletes: 0,
    },
    {
      desktopShell: false,
      fileName: null,
      notice: '"file" could not be uploaded — it was not attached. Check your connection and try again.',
      result: { ok: false, rolledBack: true },
      deletes: 1,
    },
  ])('in the shell: $desktopShell', async ({ desktopShell, fileName, notice, result, deletes }) => {
    const deleteMedia = vi.fn(async () => {});
    vi.spyOn(useStore, 'getState').mockReturnValue({ ...useStore.getState(), deleteMedia });
    const notify = vi.fn();
    // Without a signed-in user the upload itself gives false.
    const answer = await uploadWithNotice(7, { bytes: new Uint8Array([1]), fileName, userId: null }, { notify, desktopShell });
    expect(answer).toEqual(result);
    expect(notify).toHaveBeenCalledWith(notice);
    expect(deleteMedia).toHaveBeenCalledTimes(deletes);
    if (deletes) expect(deleteMedia).toHaveBeenCalledWith(7);
  });
});
