/**
 * Where the page runs: the desktop-shell flag, and which fetch the cloud
 * clients send their web requests through.
 */

interface ShellGlobals {
  ipcBridge?: unknown;
  ipcBridgeAlias?: unknown;
}

/** True when either global of the native shell's command bridge is present; false when absent or the test throws. */
export function detectDesktopShell(scope: unknown = (globalThis as { window?: unknown }).window): boolean {
  try {
    if (!scope) return false;
    const w = scope as ShellGlobals;
    return w.ipcBridge !== undefined || w.ipcBridgeAlias !== undefined;
  } catch {
    return false;
  }
}

/** Computed once when the page loads. */
export const isDesktopShell: boolean = detectDesktopShell();

export interface PlatformInfo {
  userAgent?: string;
  platform?: string;
}

function currentPlatform(): PlatformInfo {
  const nav = (globalThis as { navigator?: PlatformInfo }).navigator;
  return { userAgent: nav?.userAgent, platform: nav?.platform };
}

/**
 * The web-request rule: inside the shell, on a platform whose user-agent text
 * (else its platform text) names "Mac", "iPhone" or "iPad", requests go
 * through the shell's HTTP family; everywhere else through the page's own fetch.
 */
export function usesShellFetch(desktopShell: boolean = isDesktopShell, info: PlatformInfo = currentPlatform()): boolean {
  if (!desktopShell) return false;
  const text = info.userAgent || info.platform || '';
  return /Mac|iPhone|iPad/.test(text);
}
