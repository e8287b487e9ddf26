/**
 * The procedure card as Word-compatible HTML: Word opens an HTML file saved
 * as ".doc" when it declares the Office namespaces, and prints it in the
 * Print view set by the conditional comment.
 */
import type { Pearl, PostopPlan, ProcedureOverride } from '../../db/types';
import { htmlToPlainText } from '../../lib/html';
import { escapeExportAttribute as attr, escapeExportText as esc, hasText, localDateText, positionText } from '../exportText';

/** One picture of the export: its bytes as a data link, its caption, and whether it is a saved pre-op plan. */
export interface ExportPicture {
  dataUrl: string;
  caption: string;
  annotated: boolean;
}

export interface WordExportInput {
  procedure: { name?: string | null } | null;
  surgeon: { name?: string | null } | null;
  shared: { overview?: string | null; indications?: string | null; contraindications?: string | null } | null;
  override: Partial<ProcedureOverride> | null;
  steps: readonly { step_text: string; is_critical?: number | boolean | null; comment?: string | null }[];
  instruments: readonly { name: string }[];
  implants: readonly { implant_name: string; size?: string | null }[];
  images: readonly ExportPicture[];
  /** The date of the closing line (today unless given). */
  now?: Date;
}

const STYLE = `
body { font-family: Calibri, Arial, sans-serif; font-size: 11pt; color: #1a1a1a; margin: 1in; }
h1 { font-size: 18pt; }
h2 { font-size: 13pt; color: #8c1515; border-bottom: 1px solid #ddd; padding-bottom: 2px; }
h3 { font-size: 11pt; }
p, li { font-size: 11pt; line-height: 1.5; }
`;

const plain = (html: string | null | undefined) => esc(htmlToPlainText(html));
const labelled = (label: string, value: string) => `<p><b>${label}</b> ${value}</p>`;

function overviewPart(shared: WordExportInput['shared']): string {
  const { overview, indications, contraindications } = shared ?? {};
  if (!hasText(overview) && !hasText(indications) && !hasText(contraindications)) return '';
  let out = '<h2>Overview</h2>';
  if (hasText(overview)) out += `<p>${esc(overview)}</p>`;
  if (hasText(indications)) out += `<h3>Indications</h3><p>${plain(indications)}</p>`;
  if (hasText(contraindications)) out += `<h3>Contraindications</h3><p>${plain(contraindications)}</p>`;
  return out;
}

function positioningPart(o: Partial<ProcedureOverride>): string {
  const shown = [o.setup, o.draping, o.selected_position, o.table_type, o.bump_type, o.positioning_extras].some(hasText);
  if (!shown) return '';
  let out = '<h2>Positioning &amp; Draping</h2>';
  if (hasText(o.selected_position)) out += labelled('Position:', esc(positionText(o.selected_position)));
  if (hasText(o.table_type)) out += labelled('Table Type:', esc(o.table_type));
  if (hasText(o.bump_type)) out += labelled('Bumps:', esc(o.bump_type));
  if (hasText(o.positioning_extras)) out += labelled('Positioning Extras:', esc(o.positioning_extras));
  if (hasText(o.fluoroscopy)) out += labelled('Fluoroscopy:', esc(o.fluoroscopy));
  const sterile = hasText(o.tourniquet_sterile) ? ` — <span style="color:#dc2626">${esc(o.tourniquet_sterile)}</span>` : '';
  out += labelled('Tourniquet:', o.tourniquet ? `Tourniquet Used${sterile}` : 'No Tourniquet');
  if (hasText(o.setup)) out += labelled('Setup Notes:', plain(o.setup));
  if (hasText(o.draping)) out += labelled('Draping:', plain(o.draping));
  return out;
}

function stepsPart(steps: WordExportInput['steps']): string {
  if (steps.length === 0) return '';
  const items = steps.map((s) => {
    const critical = s.is_critical ? ' <i style="color:#d97706">(critical)</i>' : '';
    const comment = hasText(s.comment) ? `<br/><span style="font-size:9pt;color:#666">${esc(s.comment)}</span>` : '';
    return `<li>${esc(s.step_text)}${critical}${comment}</li>`;
  });
  return `<h2>Procedural Steps</h2><ol>${items.join('')}</ol>`;
}

function picturesPart(images: readonly ExportPicture[]): string {
  if (images.length === 0) return '';
  const blocks = images.map((img) => {
    const plan = img.annotated ? ' — <span style="color:#8c1515">annotated pre-op plan</span>' : '';
    return (
      '<div style="page-break-inside:avoid;margin:10px 0">' +
      `<img src="${attr(img.dataUrl)}" alt="${attr(img.caption)}" style="max-width:600px;width:100%;border:1px solid #ccc"/>` +
      `<p style="font-size:9pt;color:#666;margin:4px 0 0">${esc(img.caption)}${plan}</p>` +
      '</div>'
    );
  });
  return `<h2>X-Rays &amp; Images</h2>${blocks.join('')}`;
}

function listPart(title: string, items: string[]): string {
  return items.length === 0 ? '' : `<h2>${title}</h2><ul>${items.map((i) => `<li>${i}</li>`).join('')}</ul>`;
}

function pearlItem(p: Pearl): string {
  const label = p.type === 'pearl' ? '<b style="color:#2563eb">Pearl:</b>' : '<b style="color:#d97706">Pitfall:</b>';
  return `${label} ${esc(p.text)}`;
}

function postopPart(plan: PostopPlan | null | undefined): string {
  const entries = plan && typeof plan === 'object' ? Object.entries(plan) : [];
  if (entries.length === 0) return '';
  const rows = entries.map(
    ([k, v]) =>
      `<tr><td style="font-weight:bold;color:#555;text-transform:capitalize;width:30%;vertical-align:top;padding:3px 8px 3px 0">${esc(k)}</td>` +
      `<td style="padding:3px 0">${esc(v)}</td></tr>`,
  );
  return `<h2>Post-Op Protocol</h2><table style="width:100%;border:none;border-collapse:collapse">${rows.join('')}</table>`;
}

/** The whole document: title block, the parts that have content, the closing line. */
export function buildWordHtml(input: WordExportInput): string {
  const o = input.override ?? {};
  const title = input.procedure?.name || '';
  const surgeon = input.surgeon?.name ? esc(input.surgeon.name) : 'N/A';
  const body = [
    `<h1 style="color:#8c1515">${esc(title || 'Procedure')}</h1>`,
    `<p style="color:#555;margin-top:-8px">Surgeon: <b>${surgeon}</b></p>`,
    '<hr style="border:none;border-top:1px solid #ddd;margin:12px 0"/>',
    overviewPart(input.shared),
    positioningPart(o),
    stepsPart(input.steps),
    picturesPart(input.images),
    listPart(
      'Case Cart / Instruments',
      input.instruments.map((i) => esc(i.name)),
    ),
    listPart(
      'Implants',
      input.implants.map((i) => esc(i.implant_name) + (hasText(i.size) ? ` — ${esc(i.size)}` : '')),
    ),
    listPart('Pearls &amp; Pitfalls', (Array.isArray(o.pearls) ? o.pearls : []).map(pearlItem)),
    postopPart(o.postop),
    `<p style="font-size:9pt;color:#aaa">Generated by Selvane · ${esc(localDateText(input.now))}</p>`,
  ].join('\n');
  return `<!DOCTYPE html>
<html xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:w="urn:schemas-microsoft-com:office:word" xmlns="http://www.w3.org/TR/REC-html40">
<head>
<meta charset="utf-8"/>
<title>${esc(title || 'Selvane Export')}</title>
<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View><w:Zoom>90</w:Zoom></w:WordDocument></xml><![endif]-->
<style>${STYLE}</style>
</head>
<body>
${body}
</body>
</html>
`;
}
