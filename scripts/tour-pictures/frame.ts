/** The app's frame in the tour's pictures: the sidebar, the procedure page's bars and tabs, the side panels. */
import { C, H, W, at, textWidth, type Picture, type Spot } from './draw';

export const SIDEBAR_W = 212;
export const STRIP_W = 22;
export const MAIN_X = SIDEBAR_W;
export const MAIN_R = W - STRIP_W;

export const NAV_ITEMS = ['Procedures', 'Surgeons', 'Evidence', 'Videos', 'Favorites', 'Notes', 'Templates', 'Links', 'Settings'] as const;
export type Nav = (typeof NAV_ITEMS)[number];
const NAV_COLOURS = ['#cbd5e1', '#60a5fa', '#f59e0b', '#22c55e', '#facc15', '#f59e0b', '#22c55e', '#818cf8', '#a78bfa'];
const NAV_STEP = 32;
// The Notes entry sits on its tour marker.
const NAV_TOP = at('sidebarNotes').y - NAV_ITEMS.indexOf('Notes') * NAV_STEP;

export type SidebarFooter =
  | { kind: 'procedures' }
  | { kind: 'surgeons' }
  | { kind: 'none' }
  | { kind: 'form'; title: string; fields: { value: string; placeholder?: boolean; select?: boolean }[]; spot: Spot };

export interface SidebarOptions {
  nav: Nav;
  tree?: { label: string; count?: number; open?: boolean; indent?: boolean; active?: boolean }[];
  treeTitle?: string;
  footer?: SidebarFooter;
  highlightImport?: boolean;
}

export function sidebar(p: Picture, o: SidebarOptions): void {
  p.rect(0, 0, SIDEBAR_W, H, C.sidebar);
  p.line(SIDEBAR_W - 0.5, 0, SIDEBAR_W - 0.5, H, C.sidebarBorder);
  // Profile header
  p.rect(12, 10, 44, 44, C.accent, { r: 9 });
  p.text(34, 32, 'AR', { size: 15, weight: 700, fill: '#fff', anchor: 'middle' });
  p.text(66, 24, 'Dr. Roe', { size: 14, weight: 700, fill: C.sidebarText });
  p.text(66, 42, 'Attending', { size: 11, fill: C.sidebarMuted });
  p.circle(142, 24, 3.5, '#22c55e');
  p.button(47, 74, 'Log Out', 'dark', { w: 70, h: 22, size: 11 });
  p.button(120, 74, 'Refresh', 'dark', { w: 68, h: 22, size: 11 });
  p.field(12, 96, SIDEBAR_W - 24, 'Search Everywhere', { placeholder: true, dark: true, h: 28 });
  p.text(14, 140, 'HIDE MENU', { size: 10, weight: 600, fill: C.sidebarMuted, spacing: 1 });
  NAV_ITEMS.forEach((item, i) => {
    const y = NAV_TOP + i * NAV_STEP;
    const active = item === o.nav;
    if (active) p.rect(8, y - 14, SIDEBAR_W - 16, 28, C.sidebarActive, { r: 6 });
    p.rect(22, y - 6, 12, 12, 'none', { r: 3, stroke: active ? C.sidebarActiveText : NAV_COLOURS[i], sw: 1.6 });
    p.text(42, y, item, { size: 13, weight: active ? 700 : 500, fill: active ? C.sidebarActiveText : C.sidebarText });
    if (item === 'Notes') p.spots.set('sidebarNotes', { x: 8, y: y - 14, w: SIDEBAR_W - 16, h: 28 });
  });
  // The import entry
  const imp = at('importOpReportNav');
  p.line(14, imp.y - 19, SIDEBAR_W - 14, imp.y - 19, C.sidebarBorder);
  if (o.highlightImport) p.rect(8, imp.y - 14, SIDEBAR_W - 16, 28, C.sidebarHover, { r: 6, stroke: '#3b4456' });
  p.text(42, imp.y, 'Import Op Report...', { size: 13, weight: 500, fill: '#fb923c' });
  p.rect(22, imp.y - 6, 10, 12, 'none', { r: 2, stroke: '#fb923c', sw: 1.5 });
  p.spots.set('importOpReportNav', { x: 8, y: imp.y - 14, w: SIDEBAR_W - 16, h: 28 });
  // The tree
  const treeTop = imp.y + 32;
  if (o.treeTitle) p.text(18, treeTop, o.treeTitle, { size: 10, weight: 700, fill: C.sidebarMuted, spacing: 1 });
  (o.tree ?? []).forEach((t, i) => {
    const y = treeTop + 24 + i * 26;
    if (y > 700) return;
    const x = t.indent ? 36 : 18;
    if (t.active) p.rect(8, y - 12, SIDEBAR_W - 16, 24, C.sidebarActive, { r: 5 });
    if (!t.indent) p.text(x, y, t.open ? '▾' : '▸', { size: 11, fill: C.sidebarMuted });
    p.text(x + (t.indent ? 0 : 16), y, t.label, { size: 12, weight: t.indent ? 400 : 600, fill: t.active ? C.sidebarActiveText : C.sidebarText });
    if (t.count !== undefined) p.text(SIDEBAR_W - 18, y, String(t.count), { size: 11, fill: C.sidebarMuted, anchor: 'end' });
  });
  // The footer
  const f = o.footer ?? { kind: 'procedures' };
  if (f.kind === 'procedures') {
    p.buttonAt('newSpecialtyBtn', '+ New Specialty', 'dark', { w: 180 });
    p.buttonAt('newProcedureBtn', '+ New Procedure', 'primary', { w: 180 });
  } else if (f.kind === 'surgeons') {
    p.buttonAt('addSurgeonBtn', '+ Add Surgeon', 'primary', { w: 180 });
  } else if (f.kind === 'form') {
    const top = 778 - 40 - f.fields.length * 40 - 24;
    p.rect(8, top - 8, SIDEBAR_W - 16, H - top, C.sidebarHover, { r: 8, stroke: '#3b4456' });
    p.text(18, top + 8, f.title, { size: 11, weight: 700, fill: C.sidebarMuted, spacing: 1 });
    f.fields.forEach((fl, i) => p.field(16, top + 24 + i * 40, SIDEBAR_W - 32, fl.value, { placeholder: fl.placeholder, dark: true, caret: fl.select }));
    p.buttonAt(f.spot, 'Add', 'primary', { w: 66 });
    p.button(at(f.spot).x + 76, at(f.spot).y, 'Cancel', 'dark', { w: 76 });
  }
}

export function literatureStrip(p: Picture): void {
  const { x, y } = at('literatureTab');
  p.rect(MAIN_R, 0, STRIP_W, H, C.white);
  p.line(MAIN_R + 0.5, 0, MAIN_R + 0.5, H, C.border);
  p.rect(MAIN_R + 2, y - 62, STRIP_W - 4, 124, C.accentLight, { r: 5 });
  p.add(
    `<text x="${x}" y="${y}" font-family="DejaVu Sans" font-size="11" font-weight="700" fill="${C.accentText}" text-anchor="middle" dominant-baseline="central" letter-spacing="1.5" transform="rotate(90 ${x} ${y})">LITERATURE</text>`,
  );
  p.spots.set('literatureTab', { x: MAIN_R + 2, y: y - 62, w: STRIP_W - 4, h: 124 });
}

export const TABS: { label: string; x: number; spot?: Spot }[] = [
  { label: 'Overview', x: 262 },
  { label: 'Positioning', x: 352 },
  { label: 'Procedure Steps', x: 466 },
  { label: 'X-Rays', x: at('tabXrays').x, spot: 'tabXrays' },
  { label: 'Case Cart', x: at('tabCaseCart').x, spot: 'tabCaseCart' },
  { label: 'Implants', x: at('tabImplants').x, spot: 'tabImplants' },
  { label: 'Pearls', x: 790 },
  { label: 'Post-Op', x: 864 },
  { label: 'Evidence', x: 958 },
  { label: 'Videos', x: at('tabVideos').x, spot: 'tabVideos' },
];
export type TabName = (typeof TABS)[number]['label'];

export const CONTENT_TOP = 164;

/** The procedure page's top bar, surgeon row and tab bar. */
export function procedureChrome(p: Picture, o: { tab: TabName; name?: string; right?: number; surgeon?: string }): void {
  const right = o.right ?? MAIN_R;
  p.rect(MAIN_X, 0, right - MAIN_X, H, C.app);
  p.rect(MAIN_X, 0, right - MAIN_X, 47, C.white);
  p.line(MAIN_X, 47.5, right, 47.5, C.border);
  p.text(MAIN_X + 20, 23.5, o.name ?? 'Total Knee Arthroplasty', { size: 16, weight: 700 });
  const ai = at('aiButton');
  const or = at('orModeButton');
  if (right >= MAIN_R) {
    p.button(ai.x - 96, ai.y, 'Study', 'plain', { h: 30, w: 76 });
    p.button(ai.x, ai.y, 'AI', 'plain', { h: 30, w: 80, spot: 'aiButton', sparkle: true });
    p.button(or.x, or.y, 'OR Mode', 'primary', { h: 30, w: 100, spot: 'orModeButton' });
  }
  // Surgeon row
  p.text(MAIN_X + 20, 68, 'OPERATING SURGEON', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
  p.field(MAIN_X + 20, 80, 220, o.surgeon ?? 'Dr. Hollis', { caret: true, h: 30 });
  p.chip(MAIN_X + 256, 95, 'Arthroplasty', C.accentLight, C.accentText);
  p.chip(MAIN_X + 356, 95, 'CPT 27447', '#eef2ff', '#3730a3');
  // Tabs
  p.rect(MAIN_X, 118, right - MAIN_X, 34, C.white);
  p.line(MAIN_X, 152.5, right, 152.5, C.border);
  for (const t of TABS) {
    if (t.x > right - 20) continue;
    const active = t.label === o.tab;
    const w = textWidth(t.label, 13, true) + 14;
    p.text(t.x, at('tabCaseCart').y, t.label, { size: 13, weight: active ? 700 : 500, fill: active ? C.accentText : C.text2, anchor: 'middle' });
    if (active) p.rect(t.x - w / 2, 149, w, 3, C.accent);
    if (t.spot) p.spots.set(t.spot, { x: t.x - w / 2, y: 120, w, h: 30 });
  }
}

/** A side panel over the right of the procedure page, from `left` to the strip. */
export function sidePanel(p: Picture, left: number, title: string, sub?: { text: string; fill: string; color: string }): void {
  p.rect(left, 0, MAIN_R - left, H, C.white);
  p.line(left - 0.5, 0, left - 0.5, H, C.border);
  p.add(`<rect x="${left - 8}" y="0" width="8" height="${H}" fill="url(#shade)"/>`);
  p.text(left + 18, 24, title, { size: 15, weight: 700 });
  if (sub) p.chip(left + 28 + textWidth(title, 15, true), 24, sub.text, sub.fill, sub.color);
  p.text(MAIN_R - 20, 24, '✕', { size: 14, fill: C.muted, anchor: 'middle' });
  p.line(left, 47.5, MAIN_R, 47.5, C.border);
}

export const SHADE_DEF = `<defs><linearGradient id="shade" x1="0" x2="1"><stop offset="0" stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity="0.08"/></linearGradient></defs>`;

/** The plain page header of the library views (title and intro line). */
export function pageHeader(p: Picture, title: string, intro: string, right = MAIN_R): void {
  p.rect(MAIN_X, 0, right - MAIN_X, H, C.app);
  p.text(MAIN_X + 28, 40, title, { size: 22, weight: 700 });
  p.text(MAIN_X + 28, 70, intro, { size: 13, fill: C.text2 });
}

export const dim = (p: Picture) => p.rect(0, 0, W, H, '#0a0d14', { opacity: 0.55 });
