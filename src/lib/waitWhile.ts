/** Waits while `isBusy` answers true, asking every `pollMs`; true when it stopped within `timeoutMs`. */
export async function waitWhile(isBusy: () => boolean, { timeoutMs = 8000, pollMs = 50 }: { timeoutMs?: number; pollMs?: number } = {}): Promise<boolean> {
  for (let waited = 0; isBusy(); waited += pollMs) {
    if (waited >= timeoutMs) return false;
    await new Promise((resolve) => setTimeout(resolve, pollMs));
  }
  return true;
}
