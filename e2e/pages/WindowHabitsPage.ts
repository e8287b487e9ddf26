/**
 * What a user of a Linux desktop app checks without thinking: every control
 * reachable inside the window, the window's title, the keyboard's Ctrl+F, F1
 * and Ctrl+Q (typed through the real X keyboard), the sync texts, the tree
 * and a technique guide's preview.
 */
import { pointerGesture, typeKeys, waitFor, type XWindow } from '../harness';
import { Screen } from './locate';
import { atTheme } from './windowSize';

export interface TabPlacement {
  label: string;
  /** The whole tab lies inside the window. */
  inside: boolean;
  /** The point at its centre belongs to the tab (nothing covers it, no scrolling needed). */
  hit: boolean;
}

export class WindowHabitsPage extends Screen {
  /** The main window as the X server shows it (not a dialog over it). */
  mainWindow(): XWindow {
    const main = this.app.windows().find((w) => !w.transientFor);
    if (!main) throw new Error('The app shows no main window.');
    return main;
  }

  /** The main window's title as the window manager reads it. */
  windowTitle(): string {
    return this.mainWindow().title;
  }

  /** Waits until the window's title reads `title`. */
  waitForWindowTitle(title: string, timeoutMs = 15000): Promise<true> {
    return waitFor(`the window title "${title}" (now "${this.app.windows().map((w) => w.title).join('", "')}")`, async () =>
      this.windowTitle() === title ? true : undefined, timeoutMs);
  }

  /** Types keys into the main window through the X keyboard ("Control_L+f", "F1"). */
  typeOnKeyboard(...keys: string[]): void {
    typeKeys(this.mainWindow().id, keys);
  }

  /** Where each procedure tab lies, measured in the window as it is (nothing scrolled first). */
  tabPlacements(): Promise<TabPlacement[]> {
    return this.app.evaluate<TabPlacement[]>(`
      return [...document.querySelectorAll('[role="tab"]')].map((tab) => {
        const r = tab.getBoundingClientRect();
        const inside = r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
        const under = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { label: tab.textContent.trim(), inside, hit: !!under && tab.contains(under) };
      });`);
  }

  /** Whether the tab bar holds more than it shows (a sideways scroll). */
  tabBarScrolls(): Promise<boolean> {
    return this.app.evaluate<boolean>(`const bar = document.querySelector('[role="tablist"]'); return bar.scrollWidth > bar.clientWidth + 1;`);
  }

  /** Clicks the tab's centre with the mouse, as it lies now (WebDriver's element click would scroll to it first). */
  async clickTabWhereItIs(label: string): Promise<void> {
    const at = await this.app.evaluate<{ x: number; y: number } | null>(
      `const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === arguments[0]);
       if (!tab) return null;
       const r = tab.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      label,
    );
    if (!at) throw new Error(`No tab "${label}".`);
    await pointerGesture(this.app.session, [{ type: 'pointerMove', x: at.x, y: at.y }, { type: 'pointerDown' }, { type: 'pointerUp' }]);
  }

  /** The label (or placeholder) of the field that has the keyboard, and whether it sits in the main pane. */
  focusedField(): Promise<{ label: string; inMain: boolean } | null> {
    return this.app.evaluate(`
      const el = document.activeElement;
      if (!el || el.tagName !== 'INPUT') return null;
      return { label: el.getAttribute('aria-label') || el.getAttribute('placeholder') || '', inMain: !!el.closest('main') };`);
  }

  /** Waits until the keyboard is in the field of this label. */
  waitForFocusedField(label: string): Promise<{ label: string; inMain: boolean }> {
    return waitFor(`the keyboard in "${label}"`, async () => {
      const f = await this.focusedField();
      return f?.label === label ? f : undefined;
    });
  }

  /** Moves the keyboard focus away from any field (onto the page itself). */
  async blurField(): Promise<void> {
    await this.app.evaluate('document.activeElement?.blur?.(); return null;');
  }

  /** How far a section's top lies below the top of the window, and whether it shows. */
  sectionPlace(id: string): Promise<{ top: number; shown: boolean } | null> {
    return this.app.evaluate(
      `const s = document.getElementById(arguments[0]);
       if (!s) return null;
       const r = s.getBoundingClientRect();
       return { top: Math.round(r.top), shown: r.top >= 0 && r.top < innerHeight - 40 };`,
      id,
    );
  }

  /** The Cloud Sync card's line on this session's sync, and its whole text. */
  syncCard(): Promise<{ session: string; text: string } | null> {
    return this.app.evaluate(`
      const card = document.getElementById('settings-sync');
      if (!card) return null;
      return { session: card.querySelector('.settings-sync-session')?.textContent ?? '', text: card.innerText };`);
  }

  /**
   * Starts recording every showing of the sidebar's pull progress: its text
   * and whether the text fits its box.
   */
  async watchSyncProgress(): Promise<void> {
    await this.app.evaluate(`
      window.__e2eProgress = [];
      const el = document.querySelector('.sidebar-progress');
      const note = () => {
        if (el.style.visibility !== 'visible') return;
        window.__e2eProgress.push({ text: el.textContent, fits: el.scrollWidth <= el.clientWidth, width: el.clientWidth, needed: el.scrollWidth });
      };
      window.__e2eProgressObserver?.disconnect();
      window.__e2eProgressObserver = new MutationObserver(note);
      window.__e2eProgressObserver.observe(el, { attributes: true, childList: true, characterData: true, subtree: true });
      return null;`);
  }

  seenSyncProgress(): Promise<{ text: string; fits: boolean; width: number; needed: number }[]> {
    return this.app.evaluate('return window.__e2eProgress ?? [];');
  }

  /**
   * Whether the sidebar's progress text at its widest figure fits the room it
   * has while it shows (the word "Refresh" hidden), measured with a copy of
   * its font so the page's own text is left alone.
   */
  widestProgressFits(): Promise<{ fits: boolean; width: number; needed: number }> {
    return this.app.evaluate(`
      const el = document.querySelector('.sidebar-progress');
      const refresh = [...document.querySelectorAll('.sidebar-action')].find((b) => /^(Pull|Refresh)/.test(b.title));
      const label = refresh?.querySelector('span');
      if (label) label.style.display = 'none';
      const width = el.clientWidth;
      if (label) label.style.display = '';
      const probe = document.createElement('span');
      const cs = getComputedStyle(el);
      for (const p of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing', 'fontVariantNumeric', 'fontFeatureSettings']) probe.style[p] = cs[p];
      probe.style.cssText += ';position:fixed;left:0;top:0;visibility:hidden;white-space:nowrap';
      probe.textContent = 'Syncing… 99%';
      document.body.appendChild(probe);
      const needed = Math.ceil(probe.getBoundingClientRect().width);
      probe.remove();
      return { fits: needed <= width, width, needed };`);
  }

  /** The procedure tree: each specialty name whole (not cut), and where the open procedure's entry lies. */
  treeState(): Promise<{ cutNames: string[]; open: { name: string; shown: boolean } | null }> {
    return this.app.evaluate(`
      const cutNames = [...document.querySelectorAll('.tree-header-name')]
        .filter((n) => n.scrollWidth > n.clientWidth + 1)
        .map((n) => n.textContent);
      const entry = document.querySelector('[role="tree"][aria-label="Procedures"] .tree-proc.selected');
      if (!entry) return { cutNames, open: null };
      // Shown: the point at its centre is the entry's own (not scrolled away, nothing over it).
      const r = entry.getBoundingClientRect();
      const under = r.height > 0 ? document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) : null;
      return { cutNames, open: { name: entry.textContent, shown: !!under && entry.contains(under) } };`);
  }

  /** Opens the technique guide's preview with its "↗ Preview" button. */
  async previewGuide(name: string): Promise<void> {
    const button = await waitFor(`the Preview button of ${name}`, async () =>
      (await this.app.session.elementByScript(
        `return [...document.querySelectorAll('[data-testid="guide"]')].find((g) => g.textContent.includes(arguments[0]))?.querySelector('button[title="Preview"]') ?? null;`,
        name,
      )) ?? undefined, 30000);
    await this.app.session.click(button);
  }

  /** What the guide preview's Word sheet shows: its text and the height the viewer's scroller has. */
  guidePreview(): Promise<{ text: string; scrollerHeight: number; sheetShown: boolean } | null> {
    return this.app.evaluate(`
      const box = document.querySelector('.guide-preview');
      if (!box) return null;
      const scroller = box.querySelector('.word-scroll');
      const sheet = box.querySelector('.word-sheet');
      const r = sheet?.getBoundingClientRect();
      const s = scroller?.getBoundingClientRect();
      return {
        text: sheet?.innerText ?? '',
        scrollerHeight: s ? Math.round(s.height) : 0,
        sheetShown: !!r && !!s && r.height > 0 && r.top < s.bottom && r.bottom > s.top,
      };`);
  }

  async closeGuidePreview(): Promise<void> {
    await this.app.session.click(await this.find('button', 'Close'));
    await waitFor('the preview to close', async () => ((await this.guidePreview()) === null ? true : undefined));
  }

  /** Sets the theme as Settings does (the stored key and the document's attribute). */
  theme(theme: 'light' | 'dark'): Promise<void> {
    return atTheme(this.app, theme);
  }

  /** Clicks an element found by a selector and its exact text. */
  async clickText(selector: string, text: string): Promise<void> {
    const id = await waitFor(`"${text}" (${selector})`, async () =>
      (await this.app.session.elementByScript(
        `return [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.trim() === arguments[1]) ?? null;`,
        selector,
        text,
      )) ?? undefined);
    await this.app.session.click(id);
  }

  /** Scrolls an element into the middle of its pane (for a picture of it). */
  async scrollIntoView(selector: string): Promise<void> {
    await this.app.evaluate('document.querySelector(arguments[0])?.scrollIntoView({ block: "center" }); return null;', selector);
  }
}
