/**
 * A small SVG vocabulary for the tour's pictures of the app: boxes, texts,
 * buttons and fields in the app's own colours, at 1280 × 800. Controls that a
 * tour marker points at are drawn centred on the marker's position and
 * recorded, so a test can check that every marker sits on its control.
 */
import { TOUR_HOTSPOT_POSITIONS } from '../../src/app/tour/tourSteps';

export const W = 1280;
export const H = 800;
export const FONT = 'DejaVu Sans';

export type Spot = keyof typeof TOUR_HOTSPOT_POSITIONS;

export const C = {
  accent: '#c62f3b',
  accentLight: '#fdecee',
  accentText: '#a61e2b',
  app: '#f4f5f7',
  white: '#ffffff',
  subtle: '#f8f9fb',
  border: '#dde1e7',
  borderLight: '#eceff3',
  text: '#161b26',
  text2: '#4a5365',
  muted: '#7c8597',
  sidebar: '#12161f',
  sidebarBorder: '#232a37',
  sidebarText: '#e6e9ef',
  sidebarMuted: '#8b93a5',
  sidebarHover: '#1c2230',
  sidebarActive: '#3a1b22',
  sidebarActiveText: '#fca5a5',
  success: '#16a34a',
  successLight: '#dcfce7',
  warning: '#d97706',
  blue: '#2563eb',
};

export const esc = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The drawn width of a text, near enough for layout. */
export const textWidth = (s: string, size: number, bold = false) => s.length * size * (bold ? 0.68 : 0.6);

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export class Picture {
  private parts: string[] = [];
  readonly spots = new Map<Spot, Box>();

  add(svg: string): this {
    this.parts.push(svg);
    return this;
  }

  rect(x: number, y: number, w: number, h: number, fill: string, o: { r?: number; stroke?: string; sw?: number; opacity?: number } = {}): this {
    return this.add(
      `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${o.r ?? 0}" fill="${fill}"${o.stroke ? ` stroke="${o.stroke}" stroke-width="${o.sw ?? 1}"` : ''}${o.opacity !== undefined ? ` opacity="${o.opacity}"` : ''}/>`,
    );
  }

  line(x1: number, y1: number, x2: number, y2: number, stroke: string, sw = 1, extra = ''): this {
    return this.add(`<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="${stroke}" stroke-width="${sw}" ${extra}/>`);
  }

  circle(cx: number, cy: number, r: number, fill: string, stroke?: string, sw = 1): this {
    return this.add(`<circle cx="${cx}" cy="${cy}" r="${r}" fill="${fill}"${stroke ? ` stroke="${stroke}" stroke-width="${sw}"` : ''}/>`);
  }

  text(
    x: number,
    y: number,
    s: string,
    o: { size?: number; weight?: number; fill?: string; anchor?: 'start' | 'middle' | 'end'; italic?: boolean; spacing?: number } = {},
  ): this {
    return this.add(
      `<text x="${x}" y="${(y + (o.size ?? 13) * 0.36).toFixed(1)}" font-family="${FONT}" font-size="${o.size ?? 13}" font-weight="${o.weight ?? 400}" fill="${o.fill ?? C.text}" text-anchor="${o.anchor ?? 'start'}"${o.italic ? ' font-style="italic"' : ''}${o.spacing ? ` letter-spacing="${o.spacing}"` : ''}>${esc(s)}</text>`,
    );
  }

  /** Lines of text wrapped to a width. */
  para(x: number, y: number, s: string, width: number, o: { size?: number; fill?: string; lineHeight?: number; weight?: number } = {}): number {
    const size = o.size ?? 13;
    const words = s.split(' ');
    let line = '';
    let yy = y;
    for (const w of words) {
      const next = line ? `${line} ${w}` : w;
      if (textWidth(next, size) > width && line) {
        this.text(x, yy, line, { size, fill: o.fill ?? C.text2, weight: o.weight });
        yy += o.lineHeight ?? size * 1.5;
        line = w;
      } else line = next;
    }
    if (line) this.text(x, yy, line, { size, fill: o.fill ?? C.text2, weight: o.weight });
    return yy + (o.lineHeight ?? size * 1.5);
  }

  card(x: number, y: number, w: number, h: number, title?: string): this {
    this.rect(x, y, w, h, C.white, { r: 10, stroke: C.border });
    if (title) this.text(x + 16, y + 22, title, { size: 14, weight: 700 });
    return this;
  }

  /** A button centred on (cx, cy); its box is returned. */
  button(
    cx: number,
    cy: number,
    label: string,
    kind: 'primary' | 'plain' | 'ghost' | 'dark' | 'danger' | 'success' = 'plain',
    o: { h?: number; size?: number; w?: number; spot?: Spot; sparkle?: boolean } = {},
  ): Box {
    const size = o.size ?? 13;
    const h = o.h ?? 30;
    const w = o.w ?? Math.round(textWidth(label, size, true) + 26);
    const box = { x: Math.round(cx - w / 2), y: Math.round(cy - h / 2), w, h };
    const look = {
      primary: { fill: C.accent, stroke: C.accent, text: '#fff' },
      plain: { fill: C.white, stroke: C.border, text: C.text },
      ghost: { fill: 'none', stroke: 'none', text: C.text2 },
      dark: { fill: C.sidebarHover, stroke: C.sidebarBorder, text: C.sidebarText },
      danger: { fill: C.white, stroke: '#fecaca', text: '#dc2626' },
      success: { fill: C.success, stroke: C.success, text: '#fff' },
    }[kind];
    this.rect(box.x, box.y, w, h, look.fill, { r: 7, stroke: look.stroke === 'none' ? undefined : look.stroke });
    if (o.sparkle) {
      const tw = textWidth(label, size, true);
      this.sparkle(cx - tw / 2 - 4, cy, 7, C.accent);
      this.text(cx + 8, cy, label, { size, weight: 600, fill: look.text, anchor: 'middle' });
    } else this.text(cx, cy, label, { size, weight: 600, fill: look.text, anchor: 'middle' });
    if (o.spot) this.spots.set(o.spot, box);
    return box;
  }

  /** A button centred on a marker's position. */
  buttonAt(spot: Spot, label: string, kind: Parameters<Picture['button']>[3] = 'plain', o: { h?: number; size?: number; w?: number } = {}): Box {
    const { x, y } = at(spot);
    return this.button(x, y, label, kind, { ...o, spot });
  }

  /** A one-line field; with a spot it is centred on the marker's position. */
  field(x: number, y: number, w: number, value: string, o: { placeholder?: boolean; h?: number; spot?: Spot; dark?: boolean; caret?: boolean } = {}): Box {
    const h = o.h ?? 32;
    const box = o.spot ? { x: Math.round(at(o.spot).x - w / 2), y: Math.round(at(o.spot).y - h / 2), w, h } : { x, y, w, h };
    this.rect(box.x, box.y, w, h, o.dark ? C.sidebarHover : C.white, { r: 7, stroke: o.dark ? C.sidebarBorder : C.border });
    this.text(box.x + 10, box.y + h / 2, value, {
      size: 13,
      fill: o.placeholder ? (o.dark ? C.sidebarMuted : C.muted) : o.dark ? C.sidebarText : C.text,
    });
    if (o.caret) this.text(box.x + w - 16, box.y + h / 2, '▾', { size: 12, fill: o.dark ? C.sidebarMuted : C.muted });
    if (o.spot) this.spots.set(o.spot, box);
    return box;
  }

  chip(x: number, y: number, label: string, fill: string, color: string, size = 11): number {
    const w = textWidth(label, size, true) + 14;
    this.rect(x, y - 10, w, 20, fill, { r: 10 });
    this.text(x + w / 2, y, label, { size, weight: 700, fill: color, anchor: 'middle' });
    return w;
  }

  /** A four-pointed sparkle, the AI mark. */
  sparkle(cx: number, cy: number, r: number, fill: string): this {
    const k = r * 0.28;
    return this.add(
      `<path d="M${cx} ${cy - r} Q${cx + k} ${cy - k} ${cx + r} ${cy} Q${cx + k} ${cy + k} ${cx} ${cy + r} Q${cx - k} ${cy + k} ${cx - r} ${cy} Q${cx - k} ${cy - k} ${cx} ${cy - r}Z" fill="${fill}"/>`,
    );
  }

  check(cx: number, cy: number, color: string, s = 1): this {
    return this.add(
      `<path d="M${cx - 5 * s} ${cy} l${3.5 * s} ${3.5 * s} l${6.5 * s} ${-7 * s}" fill="none" stroke="${color}" stroke-width="${2 * s}" stroke-linecap="round" stroke-linejoin="round"/>`,
    );
  }

  svg(): string {
    return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${this.parts.join('')}</svg>`;
  }
}

/** A marker's position in the picture's pixels. */
export function at(spot: Spot): { x: number; y: number } {
  const p = TOUR_HOTSPOT_POSITIONS[spot];
  return { x: (p.x * W) / 100, y: (p.y * H) / 100 };
}
