/** The 29 pictures of the guided tour, one function per base name. */
import { SAMPLE_STEPS } from '../../src/app/tour/sampleCaseTemplate';
import { C, H, Picture, W, at, textWidth } from './draw';
import {
  CONTENT_TOP,
  MAIN_R,
  MAIN_X,
  SHADE_DEF,
  dim,
  literatureStrip,
  pageHeader,
  procedureChrome,
  sidePanel,
  sidebar,
  type SidebarOptions,
  type TabName,
} from './frame';

// The pictures show the sample case's own steps.
const STEPS = SAMPLE_STEPS;

const INSTRUMENTS: [string, string][] = [
  ['Standard TKA Tray', 'Instrument set'],
  ['Oscillating Saw', 'Power'],
  ['Pulse Lavage', 'Irrigation'],
  ['Stryker Triathlon PS System', 'Implant system'],
  ['Gap Balancer', 'Alignment'],
  ['Tibial Alignment Rod', 'Alignment'],
];

const SPECIALTY_TREE: NonNullable<SidebarOptions['tree']> = [
  { label: 'Arthroplasty', count: 4, open: true },
  { label: 'Total Knee Arthroplasty', indent: true, active: true },
  { label: 'Total Hip Arthroplasty', indent: true },
  { label: 'Sports Medicine', count: 6 },
  { label: 'Trauma', count: 3 },
  { label: 'Spine', count: 2 },
];

const SURGEON_TREE: NonNullable<SidebarOptions['tree']> = [
  { label: 'Dr. Hollis', indent: true, active: true },
  { label: 'Dr. Okafor', indent: true },
  { label: 'Dr. Lindqvist', indent: true },
  { label: 'Dr. Marsh', indent: true },
];

function start(): Picture {
  return new Picture().add(SHADE_DEF).rect(0, 0, W, H, C.app);
}

function procedurePage(tab: TabName, o: { right?: number; sidebar?: Partial<SidebarOptions>; surgeon?: string; name?: string } = {}): Picture {
  const p = start();
  sidebar(p, { nav: 'Procedures', tree: SPECIALTY_TREE, treeTitle: 'PROCEDURES', ...o.sidebar });
  procedureChrome(p, { tab, right: o.right, surgeon: o.surgeon, name: o.name });
  literatureStrip(p);
  return p;
}

function stepRows(p: Picture, x: number, y: number, w: number, count: number, rowH = 40): number {
  STEPS.slice(0, count).forEach(([text, critical], i) => {
    const top = y + i * rowH;
    p.rect(x, top, w, rowH - 6, critical ? '#fff5f5' : C.white, { r: 8, stroke: critical ? '#f3b9bf' : C.border });
    p.text(x + 14, top + (rowH - 6) / 2, '⠿', { size: 12, fill: C.muted });
    p.circle(x + 40, top + (rowH - 6) / 2, 11, critical ? C.accent : '#e5e7eb');
    p.text(x + 40, top + (rowH - 6) / 2, String(i + 1), { size: 11, weight: 700, fill: critical ? '#fff' : C.text2, anchor: 'middle' });
    const room = w - (critical ? 170 : 80);
    const shown = textWidth(text, 13) > room ? `${text.slice(0, Math.floor(room / (13 * 0.58)) - 1)}…` : text;
    p.text(x + 62, top + (rowH - 6) / 2, shown, { size: 13 });
    if (critical) p.chip(x + w - 84, top + (rowH - 6) / 2, 'CRITICAL', C.accent, '#fff', 10);
  });
  return y + count * rowH;
}

function instrumentRows(p: Picture, x: number, y: number, w: number, rowH = 38): number {
  INSTRUMENTS.forEach(([name, cat], i) => {
    const top = y + i * rowH;
    p.line(x, top, x + w, top, C.borderLight);
    p.rect(x + 8, top + rowH / 2 - 7, 14, 14, 'none', { r: 3, stroke: C.border, sw: 1.5 });
    p.text(x + 32, top + rowH / 2, name, { size: 13 });
    p.chip(x + w - 130, top + rowH / 2, cat, '#f1f5f9', C.text2, 10);
  });
  return y + INSTRUMENTS.length * rowH;
}

const postop: [string, string][] = [
  ['Weight-bearing', 'WBAT immediately'],
  ['Brace', 'None'],
  ['PT', 'POD 1'],
  ['DVT', 'Aspirin 325mg x6 weeks'],
  ['Follow-up', '2 wks, 6 wks, 6 mo, 1 yr'],
];

function positioningCard(p: Picture, x: number, y: number, w: number): void {
  p.card(x, y, w, 200, 'Positioning');
  p.chip(x + 16, y + 52, 'Supine', C.accentLight, C.accentText);
  // A patient lying on the table.
  const ty = y + 120;
  p.rect(x + 20, ty + 18, w - 40, 10, '#cbd5e1', { r: 4 });
  p.circle(x + 44, ty + 4, 11, '#94a3b8');
  p.rect(x + 58, ty - 4, w - 120, 18, '#94a3b8', { r: 9 });
  p.line(x + 44, ty + 28, x + 44, ty + 48, '#cbd5e1', 6);
  p.line(x + w - 44, ty + 28, x + w - 44, ty + 48, '#cbd5e1', 6);
  p.text(x + 16, y + 182, 'Tourniquet 275 mmHg · thigh holder', { size: 12, fill: C.text2 });
}

function postopCard(p: Picture, x: number, y: number, w: number): void {
  p.card(x, y, w, 206, 'Post-op Plan');
  postop.forEach(([k, v], i) => {
    const yy = y + 56 + i * 30;
    p.text(x + 16, yy, k, { size: 12, weight: 700, fill: C.muted });
    p.text(x + 130, yy, v, { size: 13 });
  });
}

function overview(p: Picture): void {
  const x = MAIN_X + 20;
  const top = CONTENT_TOP + 8;
  const leftW = 560;
  p.card(x, top, leftW, 330, 'Procedure Steps');
  p.text(x + leftW - 16, top + 22, '13 steps · 5 critical', { size: 12, fill: C.muted, anchor: 'end' });
  stepRows(p, x + 12, top + 44, leftW - 24, 7, 40);
  p.card(x, top + 344, leftW, 270, 'Case Cart');
  instrumentRows(p, x + 8, top + 384, leftW - 16, 36);
  const rx = x + leftW + 16;
  const rw = MAIN_R - 20 - rx;
  positioningCard(p, rx, top, rw);
  postopCard(p, rx, top + 214, rw);
  p.card(rx, top + 434, rw, 180, 'Pearls');
  p.chip(rx + 16, top + 478, 'PEARL', C.successLight, '#166534', 10);
  p.para(rx + 78, top + 478, 'Always check patellar tracking before closing — no thumbs technique.', rw - 96, { size: 12 });
  p.chip(rx + 16, top + 540, 'PITFALL', '#fef3c7', '#92400e', 10);
  p.para(rx + 84, top + 540, 'Avoid overstuffing the patellofemoral joint.', rw - 100, { size: 12 });
}

function emptyOverview(p: Picture): void {
  const x = MAIN_X + 20;
  const top = CONTENT_TOP + 8;
  const cards: [string, string, number, number, number][] = [
    ['Procedure Steps', 'No steps yet — add the first step.', x, top, 560],
    ['Case Cart', 'No instruments yet.', x, top + 250, 560],
    ['Positioning', 'No position chosen.', x + 576, top, MAIN_R - 20 - (x + 576)],
    ['Post-op Plan', 'Nothing planned yet.', x + 576, top + 250, MAIN_R - 20 - (x + 576)],
  ];
  for (const [title, empty, cx, cy, cw] of cards) {
    p.card(cx, cy, cw, 234, title);
    p.text(cx + cw / 2, cy + 124, empty, { size: 13, fill: C.muted, anchor: 'middle', italic: true });
  }
}

function specialtyRows(p: Picture, rows: { name: string; count: number; open?: string[] }[]): void {
  let y = 100;
  for (const r of rows) {
    const h = 44 + (r.open ? r.open.length * 34 + 8 : 0);
    p.card(MAIN_X + 28, y, MAIN_R - MAIN_X - 56, h);
    p.text(MAIN_X + 46, y + 22, r.open ? '▾' : '▸', { size: 13, fill: C.muted });
    p.text(MAIN_X + 66, y + 22, r.name, { size: 15, weight: 700 });
    p.chip(MAIN_X + 74 + textWidth(r.name, 15, true), y + 22, `${r.count} procedures`, '#f1f5f9', C.text2, 10);
    (r.open ?? []).forEach((name, i) => {
      const yy = y + 52 + i * 34;
      p.line(MAIN_X + 46, yy - 8, MAIN_R - 46, yy - 8, C.borderLight);
      p.text(MAIN_X + 66, yy + 8, name, { size: 13 });
      p.text(MAIN_R - 60, yy + 8, 'Open →', { size: 12, fill: C.accentText, anchor: 'end' });
    });
    y += h + 12;
  }
}

const LIBRARY = [
  { name: 'Arthroplasty', count: 4 },
  { name: 'Sports Medicine', count: 6 },
  { name: 'Trauma', count: 3 },
  { name: 'Spine', count: 2 },
  { name: 'Foot & Ankle', count: 2 },
];

function proceduresPage(footer: SidebarOptions['footer'], open = false): Picture {
  const p = start();
  sidebar(p, { nav: 'Procedures', tree: SPECIALTY_TREE.filter((t) => !t.indent).map((t) => ({ ...t, open: false })), treeTitle: 'PROCEDURES', footer });
  pageHeader(p, 'Procedures', 'Every procedure in your library, filed by subspecialty.');
  specialtyRows(
    p,
    open
      ? [
          { ...LIBRARY[0], open: ['Total Knee Arthroplasty', 'Total Hip Arthroplasty', 'Unicompartmental Knee', 'Revision TKA'] },
          { ...LIBRARY[1], open: ['ACL Reconstruction', 'Rotator Cuff Repair'] },
          ...LIBRARY.slice(2),
        ]
      : LIBRARY,
  );
  literatureStrip(p);
  return p;
}

function surgeonsPage(footer: SidebarOptions['footer']): Picture {
  const p = start();
  sidebar(p, { nav: 'Surgeons', tree: SURGEON_TREE, treeTitle: 'SURGEONS', footer });
  pageHeader(p, 'Surgeons', 'Select a surgeon to view their preference sheet.');
  p.field(MAIN_X + 28, 96, 320, 'Search surgeons', { placeholder: true });
  const people: [string, string, string][] = [
    ['Dr. Hollis', 'Arthroplasty', '#0f766e'],
    ['Dr. Okafor', 'Sports Medicine', '#7c3aed'],
    ['Dr. Lindqvist', 'Trauma', '#b45309'],
    ['Dr. Marsh', 'Spine', '#1d4ed8'],
    ['Dr. Tanaka', 'Foot & Ankle', '#be185d'],
    ['Dr. Adeyemi', 'Hand', '#15803d'],
  ];
  people.forEach(([name, spec, colour], i) => {
    const cx = MAIN_X + 28 + (i % 3) * 336;
    const cy = 150 + Math.floor(i / 3) * 170;
    p.card(cx, cy, 320, 154);
    p.circle(cx + 50, cy + 56, 30, colour);
    p.text(cx + 50, cy + 56, name.split(' ')[1][0], { size: 22, weight: 700, fill: '#fff', anchor: 'middle' });
    p.text(cx + 96, cy + 46, name, { size: 16, weight: 700 });
    p.text(cx + 96, cy + 68, spec, { size: 12, fill: C.text2 });
    p.line(cx + 16, cy + 104, cx + 304, cy + 104, C.borderLight);
    p.text(cx + 16, cy + 128, `${3 + i} procedures · preferences on file`, { size: 12, fill: C.muted });
  });
  literatureStrip(p);
  return p;
}

function dialogFrame(p: Picture, x: number, y: number, w: number, h: number, title: string): void {
  dim(p);
  p.rect(x, y, w, h, C.white, { r: 14 });
  p.text(x + 24, y + 30, title, { size: 18, weight: 700 });
  p.text(x + w - 24, y + 30, '✕', { size: 15, fill: C.muted, anchor: 'middle' });
  p.line(x, y + 58, x + w, y + 58, C.border);
}

const OP_NOTE = [
  'PROCEDURE: Right total knee arthroplasty.',
  'OPERATING SURGEON: Dr. Hollis',
  'PATIENT: [redacted]   DOB: [redacted]   MRN: [redacted]',
  'POSITION: Supine, thigh holder, tourniquet 275 mmHg.',
  'DESCRIPTION: A medial parapatellar approach was used. The patella',
  'was everted and the menisci removed. The distal femoral cut was made',
  'at 5 degrees of valgus referencing an IM rod. The proximal tibia was',
  'cut with 3 degrees of posterior slope. Trials showed balanced gaps.',
  'Components were cemented: tibia, femur, then patella. Tracking was',
  'checked with a no-thumbs technique. Closure in layers.',
  'IMPLANTS: Triathlon PS femur 6, tibia 6, CC liner 10mm, patella 29mm.',
  'POST-OP: WBAT, aspirin 325 mg for 6 weeks, PT POD 1.',
];

function opReportBase(): Picture {
  const p = procedurePage('Overview');
  overview(p);
  return p;
}

function aiPanel(p: Picture, state: 'off' | 'empty' | 'answer'): void {
  const left = 900;
  sidePanel(p, left, 'Research & AI', state === 'off' ? { text: 'Not connected', fill: '#f1f5f9', color: C.text2 } : { text: '● Connected', fill: C.successLight, color: '#166534' });
  const cx = (left + MAIN_R) / 2;
  p.rect(left + 16, 60, MAIN_R - left - 32, 30, C.subtle, { r: 7, stroke: C.borderLight });
  p.text(left + 28, 75, 'Reading: Total Knee Arthroplasty · Dr. Hollis', { size: 11, fill: C.text2 });
  if (state === 'off') {
    p.circle(cx, 330, 34, C.accentLight);
    p.sparkle(cx, 330, 18, C.accent);
    p.text(cx, 392, 'Connect an AI key to start', { size: 15, weight: 700, anchor: 'middle' });
    p.para(left + 40, 422, 'The assistant answers with the open procedure in mind. Your key stays on this device; usage is billed to your own account.', MAIN_R - left - 80, { size: 12 });
    p.buttonAt('aiGoToSettings', 'Go to Settings →', 'primary', { w: 170, h: 34 });
    return;
  }
  if (state === 'empty') {
    p.sparkle(cx, 300, 20, C.accent);
    p.text(cx, 346, 'Ask about this procedure', { size: 15, weight: 700, anchor: 'middle' });
    p.para(left + 40, 376, 'Indications, technique, implant choice, complications — the assistant already has the case open.', MAIN_R - left - 80, { size: 12 });
  } else {
    const q = '19-year-old collegiate soccer player, primary ACL tear. Which graft, and where do the tunnels go?';
    p.rect(left + 70, 108, MAIN_R - left - 86, 76, C.accent, { r: 12 });
    p.para(left + 84, 128, q, MAIN_R - left - 116, { size: 12, fill: '#fff' });
    p.rect(left + 16, 200, MAIN_R - left - 60, 470, C.subtle, { r: 12, stroke: C.borderLight });
    let y = 224;
    p.text(left + 30, y, 'Graft choice', { size: 13, weight: 700 });
    y = p.para(left + 30, y + 22, 'In a young, high-demand pivoting athlete, bone–patellar tendon–bone or quadriceps tendon autograft; avoid allograft (higher re-rupture in under-25s).', MAIN_R - left - 92, { size: 12 });
    p.text(left + 30, y + 8, 'Femoral tunnel', { size: 13, weight: 700 });
    y = p.para(left + 30, y + 30, 'Anatomic footprint low on the lateral wall of the notch, behind the resident’s ridge; an independent drilling technique reaches it best.', MAIN_R - left - 92, { size: 12 });
    p.text(left + 30, y + 8, 'Tibial tunnel', { size: 13, weight: 700 });
    y = p.para(left + 30, y + 30, 'Centre of the native footprint, in line with the posterior edge of the anterior horn of the lateral meniscus.', MAIN_R - left - 92, { size: 12 });
    p.text(left + 30, y + 8, 'Consider a lateral extra-articular procedure with high-grade pivot shift.', { size: 12, fill: C.muted, italic: true });
  }
  const input = at('aiInput');
  p.line(left, input.y - 30, MAIN_R, input.y - 30, C.border);
  p.field(0, 0, MAIN_R - left - 80, 'Ask about this procedure…', { placeholder: true, spot: 'aiInput', h: 38 });
  p.button(MAIN_R - 42, input.y, '↑', 'primary', { w: 38, h: 38, size: 15 });
}

function xraySection(p: Picture, y: number, title: string, spotAdd: boolean, h = 150): void {
  const x = MAIN_X + 20;
  const w = MAIN_R - 20 - x;
  p.card(x, y, w, h);
  p.text(x + 16, y + 24, title, { size: 14, weight: 700 });
  if (spotAdd) p.buttonAt('addImageFirst', '+ Add Image', 'plain', { w: 120 });
  else p.button(at('addImageFirst').x, y + 24, '+ Add Image', 'plain', { w: 120 });
  p.field(x + 16, y + 48, 560, 'Notes for this section…', { placeholder: true });
}

function kneeXray(p: Picture, x: number, y: number, w: number, h: number): void {
  p.rect(x, y, w, h, '#0b0f16', { r: 6 });
  const cx = x + w / 2;
  p.add(`<path d="M${cx - 28} ${y + 10} L${cx - 22} ${y + h * 0.42} Q${cx - 40} ${y + h * 0.5} ${cx - 30} ${y + h * 0.54} L${cx + 30} ${y + h * 0.54} Q${cx + 42} ${y + h * 0.5} ${cx + 22} ${y + h * 0.42} L${cx + 28} ${y + 10}Z" fill="#cbd5e1" opacity="0.85"/>`);
  p.add(`<path d="M${cx - 34} ${y + h * 0.6} L${cx + 34} ${y + h * 0.6} Q${cx + 30} ${y + h * 0.68} ${cx + 20} ${y + h * 0.7} L${cx + 22} ${y + h - 6} L${cx - 22} ${y + h - 6} L${cx - 20} ${y + h * 0.7} Q${cx - 30} ${y + h * 0.68} ${cx - 34} ${y + h * 0.6}Z" fill="#cbd5e1" opacity="0.8"/>`);
  p.add(`<path d="M${cx + 36} ${y + h * 0.66} L${cx + 44} ${y + h * 0.68} L${cx + 42} ${y + h - 6} L${cx + 36} ${y + h - 6}Z" fill="#94a3b8" opacity="0.7"/>`);
}

export const SCENES: Record<string, () => Picture> = {
  '16-procedure-open': () => {
    const p = procedurePage('Overview');
    overview(p);
    return p;
  },
  '00a-procedures-before-specialty': () => proceduresPage({ kind: 'procedures' }),
  '00b-add-specialty-form': () =>
    proceduresPage({ kind: 'form', title: 'NEW SPECIALTY', fields: [{ value: 'Hand & Wrist' }], spot: 'specialtyFormAdd' }),
  '00d-specialty-in-dropdown': () => {
    const p = proceduresPage({
      kind: 'form',
      title: 'NEW PROCEDURE',
      fields: [{ value: 'Procedure name', placeholder: true }, { value: 'Hand & Wrist', select: true }],
      spot: 'procedureFormAdd',
    });
    const opts = ['Arthroplasty', 'Foot & Ankle', 'Hand & Wrist', 'Spine', 'Sports Medicine', 'Trauma'];
    const top = 500;
    p.rect(16, top, 180, opts.length * 30 + 10, C.white, { r: 8, stroke: C.border });
    opts.forEach((o, i) => {
      const y = top + 20 + i * 30;
      if (o === 'Hand & Wrist') {
        p.rect(20, y - 13, 172, 26, C.accentLight, { r: 5 });
        p.check(178, y, C.accent, 0.9);
      }
      p.text(30, y, o, { size: 12, weight: o === 'Hand & Wrist' ? 700 : 400, fill: o === 'Hand & Wrist' ? C.accentText : C.text });
    });
    return p;
  },
  '02-surgeons': () => surgeonsPage({ kind: 'surgeons' }),
  '02b-add-surgeon-form': () =>
    surgeonsPage({ kind: 'form', title: 'NEW SURGEON', fields: [{ value: 'Dr. Hollis' }, { value: 'Arthroplasty', select: true }], spot: 'surgeonFormAdd' }),
  '03-procedures-list': () => proceduresPage({ kind: 'procedures' }, true),
  '03b-add-procedure-form': () =>
    proceduresPage(
      { kind: 'form', title: 'NEW PROCEDURE', fields: [{ value: 'Total Knee Arthroplasty' }, { value: 'Arthroplasty', select: true }], spot: 'procedureFormAdd' },
      true,
    ),
  'tab-procedure-steps': () => {
    const p = procedurePage('Procedure Steps');
    const x = MAIN_X + 20;
    p.text(x, CONTENT_TOP + 22, 'Procedure Steps — Dr. Hollis', { size: 15, weight: 700 });
    p.button(MAIN_R - 80, CONTENT_TOP + 22, '+ Add Step', 'primary', { w: 110 });
    stepRows(p, x, CONTENT_TOP + 48, MAIN_R - 20 - x, 13, 45);
    return p;
  },
  'tab-case-cart': () => {
    const p = procedurePage('Case Cart');
    const x = MAIN_X + 20;
    const w = MAIN_R - 20 - x;
    p.text(x, CONTENT_TOP + 22, 'Case Cart — Dr. Hollis', { size: 15, weight: 700 });
    p.button(MAIN_R - 100, CONTENT_TOP + 22, '+ Add Instrument', 'primary', { w: 150 });
    p.card(x, CONTENT_TOP + 48, w, 264);
    instrumentRows(p, x + 8, CONTENT_TOP + 58, w - 16, 40);
    p.card(x, CONTENT_TOP + 328, w, 250, 'Reference photos');
    for (let i = 0; i < 3; i++) {
      const px = x + 16 + i * 200;
      p.rect(px, CONTENT_TOP + 372, 184, 130, ['#e2e8f0', '#dbeafe', '#fee2e2'][i], { r: 8 });
      p.text(px + 92, CONTENT_TOP + 437, ['Tray layout', 'Saw & blades', 'Trial set'][i], { size: 12, fill: C.text2, anchor: 'middle' });
    }
    p.rect(x + 616, CONTENT_TOP + 372, 184, 130, C.subtle, { r: 8, stroke: C.border });
    p.text(x + 708, CONTENT_TOP + 437, '+ Add photo', { size: 13, fill: C.muted, anchor: 'middle' });
    return p;
  },
  'tab-implants': () => {
    const p = procedurePage('Implants');
    const x = MAIN_X + 20;
    const w = MAIN_R - 20 - x;
    p.text(x, CONTENT_TOP + 22, 'Implants — Dr. Hollis', { size: 15, weight: 700 });
    p.button(MAIN_R - 84, CONTENT_TOP + 22, '+ Add Implant', 'primary', { w: 126 });
    p.card(x, CONTENT_TOP + 48, w, 230);
    const cols = [x + 20, x + 380, x + 620];
    ['IMPLANT', 'SIZE', 'DETAIL'].forEach((h, i) => p.text(cols[i], CONTENT_TOP + 74, h, { size: 10, weight: 700, fill: C.muted, spacing: 1 }));
    const rows: [string, string, string][] = [
      ['Stryker Triathlon PS', 'Femur 6, Tibia 6', 'CC liner 10mm'],
      ['Patellar Button', '29mm', 'Cemented, symmetric'],
      ['Bone Cement', '2 × 40 g', 'Antibiotic-loaded'],
      ['Tibial Stem Extension', '12 × 50 mm', 'Only if needed'],
    ];
    rows.forEach((r, i) => {
      const y = CONTENT_TOP + 112 + i * 40;
      p.line(x + 12, y - 20, x + w - 12, y - 20, C.borderLight);
      r.forEach((c, j) => p.text(cols[j], y, c, { size: 13, weight: j === 0 ? 600 : 400 }));
    });
    p.card(x, CONTENT_TOP + 294, w, 150, 'Technique guide');
    p.rect(x + 16, CONTENT_TOP + 334, 300, 90, C.subtle, { r: 8, stroke: C.border });
    p.text(x + 166, CONTENT_TOP + 379, '+ Attach PDF technique guide', { size: 12, fill: C.muted, anchor: 'middle' });
    return p;
  },
  '25-sidebar-import-op-report': () => {
    const p = procedurePage('Overview', { sidebar: { highlightImport: true }, surgeon: 'Dr. Hollis' });
    emptyOverview(p);
    return p;
  },
  '27-import-op-report-pasted': () => {
    const p = opReportBase();
    const x = 300;
    const w = 760;
    dialogFrame(p, x, 70, w, 630, 'Import from Operative Report');
    p.text(x + 24, 150, 'PROCEDURE', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
    p.field(x + 24, 162, 340, 'Detect from the report', { caret: true, placeholder: true });
    p.text(x + 384, 150, 'SURGEON', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
    p.field(x + 384, 162, 352, 'Detect from the report', { caret: true, placeholder: true });
    p.rect(x + 24, 212, w - 48, 386, C.subtle, { r: 8, stroke: C.border });
    OP_NOTE.forEach((l, i) => p.text(x + 40, 236 + i * 28, l, { size: 12, fill: C.text }));
    p.text(x + w - 32, 610, '1,410 characters', { size: 11, fill: C.muted, anchor: 'end' });
    const btn = at('extractDataBtn');
    p.button(x + 90, btn.y, 'Upload File…', 'plain', { w: 132, h: 34 });
    p.button(btn.x - 110, btn.y, 'Cancel', 'plain', { w: 84, h: 34 });
    p.buttonAt('extractDataBtn', 'Extract Data', 'primary', { w: 122, h: 34 });
    return p;
  },
  '28-import-op-report-confirm': () => {
    const p = opReportBase();
    const x = 300;
    const w = 760;
    dialogFrame(p, x, 90, w, 610, 'Import from Operative Report');
    p.text(x + 24, 160, 'We found these in the report', { size: 14, weight: 700 });
    const matches: [string, string, string][] = [
      ['PROCEDURE', 'Total Knee Arthroplasty', 'Matched to your library'],
      ['OPERATING SURGEON', 'Dr. Hollis', 'Matched to your library'],
    ];
    matches.forEach(([k, v, note], i) => {
      const y = 186 + i * 96;
      p.rect(x + 24, y, w - 48, 80, '#f0fdf4', { r: 10, stroke: '#bbf7d0' });
      p.text(x + 44, y + 22, k, { size: 10, weight: 700, fill: '#166534', spacing: 1 });
      p.text(x + 44, y + 50, v, { size: 16, weight: 700 });
      p.circle(x + w - 60, y + 40, 14, C.success);
      p.check(x + w - 60, y + 40, '#fff');
      p.text(x + w - 84, y + 40, note, { size: 12, fill: '#166534', anchor: 'end' });
    });
    p.text(x + 24, 400, 'Extracted', { size: 14, weight: 700 });
    const counts = ['13 steps', '5 implants', 'Positioning', 'Post-op protocol', 'Case cart'];
    let cx = x + 24;
    for (const c of counts) cx += p.chip(cx, 432, c, '#f1f5f9', C.text2, 12) + 8;
    p.para(x + 24, 480, 'Patient identifiers (name, date of birth, MRN) were found and will be removed before anything is stored.', w - 48, { size: 13 });
    const btn = at('editReviewBtn');
    p.button(x + 80, btn.y, '← Back', 'plain', { w: 96, h: 34 });
    p.buttonAt('editReviewBtn', 'Edit & Review Extracted Data →', 'primary', { w: 268, h: 34 });
    return p;
  },
  '30-import-op-report-review-bottom': () => {
    const p = opReportBase();
    const x = 300;
    const w = 760;
    dialogFrame(p, x, 30, w, 755, 'Review Extracted Data');
    p.text(x + 24, 112, 'IMPLANTS', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
    const implants: [string, string][] = [
      ['Triathlon PS Femur', '6'],
      ['Triathlon Tibial Baseplate', '6'],
      ['Triathlon CC Liner', '10mm'],
      ['Patellar Button', '29mm'],
      ['Bone Cement', '2 × 40 g'],
    ];
    implants.forEach(([n, s], i) => {
      const y = 128 + i * 40;
      p.field(x + 24, y, 480, n);
      p.field(x + 516, y, 220, s);
    });
    p.text(x + 24, 348, 'POST-OP PROTOCOL', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
    postop.forEach(([k, v], i) => {
      const y = 364 + i * 40;
      p.text(x + 24, y + 16, k, { size: 12, weight: 600, fill: C.text2 });
      p.field(x + 170, y, 566, v);
    });
    p.rect(x + 24, 572, w - 48, 64, '#f0fdf4', { r: 8, stroke: '#bbf7d0' });
    p.check(x + 46, 604, C.success, 1.2);
    p.text(x + 66, 596, 'De-identified: patient name, DOB and MRN removed.', { size: 13, weight: 700, fill: '#166534' });
    p.text(x + 66, 616, 'The stored note keeps only the clinical text.', { size: 12, fill: '#166534' });
    const btn = at('confirmSaveBtn');
    p.line(x, 660, x + w, 660, C.border);
    p.button(x + 80, btn.y, '← Back', 'plain', { w: 96, h: 34 });
    p.buttonAt('confirmSaveBtn', 'Confirm & Save to Procedure', 'success', { w: 250, h: 36 });
    return p;
  },
  '31-import-op-report-done': () => {
    const p = procedurePage('Overview');
    overview(p);
    p.rect(W / 2 - 190, H - 70, 380, 44, '#14532d', { r: 10 });
    p.check(W / 2 - 164, H - 48, '#86efac', 1.2);
    p.text(W / 2 - 144, H - 48, 'Saved to Total Knee Arthroplasty · Dr. Hollis', { size: 13, weight: 600, fill: '#fff' });
    return p;
  },
  '18-literature-results': () => {
    const left = 860;
    const p = procedurePage('Overview', { right: left });
    overview(p);
    sidePanel(p, left, 'Literature Search');
    p.field(0, 0, 250, 'total knee tourniquet blood loss', { spot: 'litSearchInput', h: 34 });
    p.rect(left + 16, 90, MAIN_R - left - 32, 96, C.subtle, { r: 10, stroke: C.borderLight });
    p.sparkle(left + 34, 112, 7, C.accent);
    p.text(left + 48, 112, 'AI Summary', { size: 13, weight: 700 });
    p.para(left + 30, 138, 'Add a Gemini key in Settings to see a summary of these results here.', MAIN_R - left - 64, { size: 12, fill: C.muted });
    const papers: [string, string][] = [
      ['Tourniquet use in total knee arthroplasty: a meta-analysis of blood loss and function', 'J Arthroplasty · 2021 · PubMed'],
      ['Tranexamic acid versus tourniquet in primary TKA: a randomised trial', 'Bone Joint J · 2019 · PubMed'],
      ['Tourniquet-free TKA and early recovery', 'Knee Surg Sports Traumatol Arthrosc · 2020'],
    ];
    papers.forEach(([t, meta], i) => {
      const y = 202 + i * 180;
      p.rect(left + 16, y, MAIN_R - left - 32, 166, C.white, { r: 10, stroke: C.border });
      const end = p.para(left + 30, y + 22, t, MAIN_R - left - 64, { size: 13, fill: C.text, weight: 700 });
      p.text(left + 30, end, meta, { size: 11, fill: C.muted });
      p.para(left + 30, end + 22, 'Background: blood loss and early function after primary TKA with and without …', MAIN_R - left - 64, { size: 11 });
      if (i === 0) p.buttonAt('addToEvidenceBtn', '+ Add to Evidence', 'primary', { w: 150 });
      else p.button(at('addToEvidenceBtn').x, y + 153, '+ Add to Evidence', 'primary', { w: 150 });
    });
    return p;
  },
  '20-evidence-with-pubmed-ref': () => {
    const p = procedurePage('Evidence');
    const x = MAIN_X + 20;
    const w = MAIN_R - 20 - x;
    p.text(x, CONTENT_TOP + 22, 'Evidence', { size: 15, weight: 700 });
    p.button(MAIN_R - 82, CONTENT_TOP + 22, '+ Add Paper', 'primary', { w: 120 });
    p.card(x, CONTENT_TOP + 48, w, 170);
    p.chip(x + 16, CONTENT_TOP + 74, 'PubMed', '#dbeafe', '#1e40af', 10);
    p.text(x + 16, CONTENT_TOP + 104, 'Tourniquet use in total knee arthroplasty: a meta-analysis of blood loss and function', { size: 15, weight: 700 });
    p.text(x + 16, CONTENT_TOP + 128, 'Alvarez R, Chen L, Osei K · J Arthroplasty · 2021', { size: 12, fill: C.text2 });
    p.para(x + 16, CONTENT_TOP + 156, 'Background: blood loss and early function after primary TKA with and without a tourniquet. Methods: 24 randomised trials …', w - 32, { size: 12 });
    p.card(x, CONTENT_TOP + 232, w, 110);
    p.chip(x + 16, CONTENT_TOP + 258, 'Link', '#f1f5f9', C.text2, 10);
    p.text(x + 16, CONTENT_TOP + 288, 'AAOS clinical practice guideline: osteoarthritis of the knee', { size: 15, weight: 700 });
    p.text(x + 16, CONTENT_TOP + 312, 'aaos.org · added by Dr. Hollis', { size: 12, fill: C.text2 });
    return p;
  },
  '21-videos-tab': () => {
    const p = procedurePage('Videos');
    const x = MAIN_X + 20;
    const w = MAIN_R - 20 - x;
    const up = at('uploadVideoBtn');
    p.text(x, up.y, 'Uploaded videos', { size: 15, weight: 700 });
    p.buttonAt('uploadVideoBtn', '+ Upload Video', 'primary', { w: 150, h: 32 });
    p.rect(x, up.y + 26, w, 120, C.subtle, { r: 10, stroke: C.border });
    p.text(x + w / 2, up.y + 86, 'Drop an MP4, MOV, AVI or MKV here', { size: 13, fill: C.muted, anchor: 'middle' });
    const link = at('videoUrlInput');
    p.text(x, link.y - 40, 'Video links', { size: 15, weight: 700 });
    p.text(x, link.y, 'Video URL', { size: 12, weight: 700, fill: C.muted });
    p.field(0, 0, 480, 'https://www.youtube.com/watch?v=…', { spot: 'videoUrlInput', placeholder: true });
    p.field(link.x + 250, link.y - 16, 240, 'Title (optional)', { placeholder: true });
    p.button(link.x + 540, link.y, 'Add', 'plain', { w: 64 });
    p.text(x, link.y + 50, 'No video links yet.', { size: 13, fill: C.muted, italic: true });
    p.text(x, CONTENT_TOP + 22, 'Videos are shared across every surgeon on this procedure.', { size: 12, fill: C.text2 });
    return p;
  },
  '07-notes': () => {
    const p = start();
    sidebar(p, { nav: 'Notes', tree: [], footer: { kind: 'none' } });
    p.rect(MAIN_X, 0, 260, H, C.white);
    p.line(MAIN_X + 260.5, 0, MAIN_X + 260.5, H, C.border);
    p.text(MAIN_X + 20, 32, 'Notes', { size: 18, weight: 700 });
    p.button(MAIN_X + 190, 32, '+ New Section', 'plain', { w: 120 });
    p.text(MAIN_X + 130, 120, 'No sections yet', { size: 13, fill: C.muted, anchor: 'middle', italic: true });
    const cx = (MAIN_X + 260 + MAIN_R) / 2;
    p.rect(cx - 36, 280, 72, 88, C.white, { r: 8, stroke: C.border, sw: 2 });
    for (let i = 0; i < 4; i++) p.line(cx - 22, 304 + i * 14, cx + 22, 304 + i * 14, C.border, 2);
    p.text(cx, 404, 'Your notes live here', { size: 18, weight: 700, anchor: 'middle' });
    p.text(cx, 432, 'Create a section, then add pages — call schedules, reading lists, anything.', { size: 13, fill: C.text2, anchor: 'middle' });
    p.button(cx, 480, '+ New Section', 'primary', { w: 140, h: 34 });
    literatureStrip(p);
    return p;
  },
  'tab-x-rays': () => {
    const p = procedurePage('X-Rays');
    xraySection(p, at('addImageFirst').y - 24, 'Pre-op X-rays', true, 130);
    xraySection(p, at('addImageFirst').y + 120, 'Intra-op X-rays', false, 130);
    xraySection(p, at('addImageFirst').y + 264, 'Post-op X-rays', false, 130);
    p.text(MAIN_X + 20, CONTENT_TOP + 22, 'Images for planning and follow-up. Originals are never modified.', { size: 12, fill: C.text2 });
    return p;
  },
  '12-xray-uploaded': () => {
    const p = procedurePage('X-Rays');
    const x = MAIN_X + 20;
    const w = MAIN_R - 20 - x;
    p.card(x, CONTENT_TOP + 12, w, 360);
    p.text(x + 16, CONTENT_TOP + 36, 'Pre-op X-rays', { size: 14, weight: 700 });
    p.button(at('addImageFirst').x, CONTENT_TOP + 36, '+ Add Image', 'plain', { w: 120 });
    const btn = at('xrayEditorBtn');
    kneeXray(p, btn.x - 82, CONTENT_TOP + 60, 164, btn.y - CONTENT_TOP - 36);
    p.buttonAt('xrayEditorBtn', 'X-ray Editor', 'primary', { w: 120, h: 28 });
    p.text(btn.x, btn.y + 30, 'right-knee-AP.png', { size: 11, fill: C.muted, anchor: 'middle' });
    p.field(btn.x + 110, CONTENT_TOP + 60, 600, 'Varus 8°, medial joint space lost, osteophytes.', {});
    p.card(x, CONTENT_TOP + 388, w, 130);
    p.text(x + 16, CONTENT_TOP + 412, 'Intra-op X-rays', { size: 14, weight: 700 });
    p.button(at('addImageFirst').x, CONTENT_TOP + 412, '+ Add Image', 'plain', { w: 120 });
    return p;
  },
  '13-xray-editor': () => {
    const p = start();
    p.rect(0, 0, W, H, '#0f131b');
    p.rect(0, 0, W, 52, '#161b26');
    p.text(20, 26, 'X-ray Planning — right-knee-AP.png', { size: 15, weight: 700, fill: '#e6e9ef' });
    p.button(W - 120, 26, 'Save & Close', 'primary', { w: 120 });
    p.button(W - 48, 26, '✕', 'dark', { w: 34 });
    const tools = ['Draw', 'Outline', 'Arrow', 'Label', 'Ruler', 'Implant', 'Clamp'];
    p.rect(12, 68, 92, tools.length * 48 + 12, '#161b26', { r: 10 });
    tools.forEach((t, i) => {
      const y = 98 + i * 48;
      if (i === 2) p.rect(18, y - 18, 80, 36, '#3a1b22', { r: 7 });
      p.text(58, y, t, { size: 12, weight: 600, fill: i === 2 ? '#fca5a5' : '#cbd5e1', anchor: 'middle' });
    });
    kneeXray(p, 360, 80, 420, 700);
    p.line(470, 240, 680, 248, '#facc15', 3);
    p.line(575, 100, 575, 740, '#38bdf8', 2, 'stroke-dasharray="8 6"');
    p.add('<path d="M700 470 L610 500" stroke="#f87171" stroke-width="3" fill="none"/><path d="M610 500 l14 -12 l4 12z" fill="#f87171"/>');
    p.rect(700, 452, 130, 30, '#111827', { r: 6, stroke: '#f87171' });
    p.text(765, 467, 'Joint line', { size: 12, weight: 600, fill: '#fecaca', anchor: 'middle' });
    const rx = W - 240;
    p.rect(rx, 68, 226, 300, '#161b26', { r: 10 });
    p.text(rx + 16, 94, 'History', { size: 12, weight: 700, fill: '#8b93a5' });
    p.button(rx + 58, 130, '↶ Undo', 'dark', { w: 90 });
    p.button(rx + 164, 130, '↷ Redo', 'dark', { w: 90 });
    p.button(rx + 113, 176, 'Clear All', 'danger', { w: 196 });
    p.text(rx + 16, 220, '3 objects', { size: 13, weight: 700, fill: '#e6e9ef' });
    ['Line — femoral axis', 'Arrow — joint line', 'Line — tibial cut'].forEach((o, i) => p.text(rx + 16, 250 + i * 26, o, { size: 12, fill: '#cbd5e1' }));
    p.text(rx + 16, 340, 'The source image is untouched.', { size: 11, fill: '#8b93a5', italic: true });
    return p;
  },
  '22-ai-not-connected': () => {
    const p = procedurePage('Overview', { right: 900 });
    overview(p);
    aiPanel(p, 'off');
    return p;
  },
  '22b-ai-connected-empty': () => {
    const p = procedurePage('Overview', { right: 900 });
    overview(p);
    aiPanel(p, 'empty');
    return p;
  },
  '24-ai-acl-answer': () => {
    const p = procedurePage('Overview', { right: 900, name: 'ACL Reconstruction', surgeon: 'Dr. Okafor' });
    overview(p);
    aiPanel(p, 'answer');
    return p;
  },
  '15-settings-api-keys': () => settingsPage('keys'),
  '14-settings-cloud-sync': () => settingsPage('sync'),
  '06-or-mode': () => {
    const p = start();
    p.rect(0, 0, W, H, '#0f131b');
    p.rect(0, 0, W, 64, '#161b26');
    p.chip(20, 32, 'OR MODE', C.accent, '#fff', 12);
    p.text(120, 32, 'Total Knee Arthroplasty · Dr. Hollis', { size: 20, weight: 700, fill: '#fff' });
    p.button(W - 80, 32, 'Exit', 'dark', { w: 100, h: 36 });
    p.rect(20, 80, W - 40, 14, '#1f2633', { r: 7 });
    p.rect(20, 80, (W - 40) * (5 / 13), 14, C.success, { r: 7 });
    p.text(W - 20, 110, '5 of 13 steps', { size: 13, fill: '#cbd5e1', anchor: 'end' });
    p.rect(20, 126, 600, 120, '#161b26', { r: 12 });
    p.text(40, 150, 'INDICATIONS', { size: 11, weight: 700, fill: '#8b93a5', spacing: 1 });
    p.para(40, 176, 'End-stage knee osteoarthritis with significant functional limitation, failure of conservative management.', 560, { size: 15, fill: '#e6e9ef', lineHeight: 24 });
    p.rect(640, 126, W - 660, 120, '#161b26', { r: 12 });
    p.text(660, 150, 'POSITIONING', { size: 11, weight: 700, fill: '#8b93a5', spacing: 1 });
    p.text(660, 182, 'Supine · thigh holder · tourniquet 275 mmHg', { size: 16, fill: '#e6e9ef' });
    p.text(660, 212, 'Contralateral limb in well-leg holder', { size: 14, fill: '#cbd5e1' });
    STEPS.slice(0, 9).forEach(([t, critical], i) => {
      const y = 270 + i * 57;
      const done = i < 5;
      p.rect(20, y, W - 40, 49, done ? '#10261a' : '#161b26', { r: 10, stroke: critical ? '#7f1d1d' : '#232a37' });
      p.rect(40, y + 12, 26, 26, done ? C.success : 'none', { r: 6, stroke: done ? C.success : '#64748b', sw: 2 });
      if (done) p.check(53, y + 25, '#fff', 1.2);
      p.text(84, y + 25, `${i + 1}. ${t}`, { size: 18, weight: 600, fill: done ? '#86efac' : '#f1f5f9' });
      if (critical) p.chip(W - 140, y + 25, 'CRITICAL', C.accent, '#fff', 11);
    });
    return p;
  },
};

function settingsPage(section: 'keys' | 'sync'): Picture {
  const p = start();
  sidebar(p, { nav: 'Settings', tree: [], footer: { kind: 'none' } });
  p.rect(MAIN_X, 0, MAIN_R - MAIN_X, H, C.app);
  p.text(MAIN_X + 36, 40, 'Settings', { size: 22, weight: 700 });
  const sections = ['Profile', 'Cloud Sync', 'API Keys', 'Media', 'Backup', 'Help'];
  const cardX = MAIN_X + 36;
  const cardW = 560;
  const navX = cardX + cardW + 40;
  p.text(navX, 100, 'ON THIS PAGE', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
  sections.forEach((s, i) => {
    const active = (section === 'keys' && s === 'API Keys') || (section === 'sync' && s === 'Cloud Sync');
    if (active) p.rect(navX - 10, 112 + i * 30, 180, 26, C.accentLight, { r: 6 });
    p.text(navX, 125 + i * 30, s, { size: 13, weight: active ? 700 : 400, fill: active ? C.accentText : C.text2 });
  });
  if (section === 'keys') {
    const keyCard = (spot: 'geminiKeyInput' | 'claudeKeyInput', title: string, lines: string, placeholder: string) => {
      const y = at(spot).y;
      p.card(cardX, y - 96, cardW, 180);
      p.sparkle(cardX + 24, y - 74, 7, C.accent);
      p.text(cardX + 40, y - 74, title, { size: 15, weight: 700 });
      p.chip(cardX + cardW - 110, y - 74, 'Not connected', '#f1f5f9', C.text2, 10);
      p.para(cardX + 18, y - 46, lines, cardW - 36, { size: 12 });
      p.field(0, 0, cardW - 36, placeholder, { spot, placeholder: true, h: 34 });
      p.button(cardX + cardW - 84, y + 50, 'Save & Connect', 'primary', { w: 140 });
    };
    keyCard('geminiKeyInput', 'Gemini API key', 'Powers the AI Summary in Literature Search. Free from Google AI Studio.', 'AIza…');
    keyCard('claudeKeyInput', 'Claude API key', 'Powers the AI Assistant beside the open procedure. Stored on this device only.', 'sk-ant-…');
  } else {
    p.card(cardX, 90, cardW, 150);
    p.text(cardX + 18, 114, 'Cloud Sync', { size: 15, weight: 700 });
    p.chip(cardX + cardW - 90, 114, '● Synced', C.successLight, '#166534', 11);
    p.text(cardX + 18, 146, 'Signed in as aroe@example.test', { size: 13, fill: C.text2 });
    p.text(cardX + 18, 170, 'Last sync: just now · 0 changes waiting', { size: 13, fill: C.text2 });
    p.button(cardX + 80, 210, 'Sync Now', 'plain', { w: 120 });
    p.card(cardX, 256, cardW, 300, 'What syncs');
    const synced = ['Procedures and steps', 'Surgeon preferences and implants', 'Evidence and video links', 'Notes and media', 'OR session history'];
    synced.forEach((s, i) => {
      p.check(cardX + 26, 300 + i * 30, C.success);
      p.text(cardX + 44, 300 + i * 30, s, { size: 13 });
    });
    p.text(cardX + 18, 462, 'STAYS ON THIS DEVICE', { size: 10, weight: 700, fill: C.muted, spacing: 1 });
    ['AI API keys', 'Per-device viewer settings'].forEach((s, i) => {
      p.text(cardX + 26, 490 + i * 28, '●', { size: 9, fill: C.warning, anchor: 'middle' });
      p.text(cardX + 44, 490 + i * 28, s, { size: 13 });
    });
  }
  literatureStrip(p);
  return p;
}
