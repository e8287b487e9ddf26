/** Which case a report describes: procedures performed, operating surgeon, diagnoses, indication and the patient's age, sex and comorbidities. */
import { allMatches, collapse, dedupeContained, readNumberedList, type ReportSections } from './text';

export interface ReportDiagnoses {
  preop: string;
  postop: string;
  primary: string;
}

export interface ReportDemographics {
  age?: string;
  gender?: 'Male' | 'Female';
  comorbidities?: string;
}

export const MAX_DETECTED_PROCEDURES = 6;

const ABBREVIATIONS: Readonly<Record<string, string>> = {
  TKA: 'Total Knee Arthroplasty',
  TKR: 'Total Knee Replacement',
  UKA: 'Unicompartmental Knee Arthroplasty',
  PKR: 'Partial Knee Replacement',
  ACLR: 'ACL Reconstruction',
  MPFL: 'Medial Patellofemoral Ligament Reconstruction',
  HTO: 'High Tibial Osteotomy',
  DFO: 'Distal Femoral Osteotomy',
  TTO: 'Tibial Tubercle Osteotomy',
  TTT: 'Tibial Tubercle Transfer',
  PFA: 'Patellofemoral Arthroplasty',
  THA: 'Total Hip Arthroplasty',
  THR: 'Total Hip Replacement',
  PAO: 'Periacetabular Osteotomy',
  TSA: 'Total Shoulder Arthroplasty',
  RSA: 'Reverse Shoulder Arthroplasty',
  RTSA: 'Reverse Total Shoulder Arthroplasty',
  RCR: 'Rotator Cuff Repair',
  ACDF: 'Anterior Cervical Discectomy and Fusion',
  ACCF: 'Anterior Cervical Corpectomy and Fusion',
  ALIF: 'Anterior Lumbar Interbody Fusion',
  PLIF: 'Posterior Lumbar Interbody Fusion',
  TLIF: 'Transforaminal Lumbar Interbody Fusion',
  XLIF: 'Extreme Lateral Interbody Fusion',
  CDA: 'Cervical Disk Arthroplasty',
  TAA: 'Total Ankle Arthroplasty',
  TAR: 'Total Ankle Replacement',
  CTR: 'Carpal Tunnel Release',
  ORIF: 'Open Reduction Internal Fixation',
};
const ABBREVIATION = new RegExp(`\\b(${Object.keys(ABBREVIATIONS).join('|')})\\b`, 'g');

const PROCEDURE_PATTERNS = [
  'total\\s+ankle\\s+arthroplasty', 'total\\s+knee\\s+arthroplasty', 'total\\s+knee\\s+replacement', 'total\\s+hip\\s+arthroplasty',
  'total\\s+hip\\s+replacement', 'reverse\\s+(?:total\\s+)?shoulder\\s+arthroplasty', 'total\\s+shoulder\\s+arthroplasty',
  'unicompartmental\\s+knee\\s+arthroplasty', 'unicompartmental\\s+knee\\s+replacement', 'patellofemoral\\s+arthroplasty',
  'ACL\\s+reconstruction', 'PCL\\s+reconstruction', 'MCL\\s+reconstruction', 'LCL\\s+reconstruction',
  'medial\\s+patellofemoral\\s+ligament\\s+reconstruction', 'lateral\\s+patellofemoral\\s+ligament\\s+reconstruction',
  'rotator\\s+cuff\\s+repair', 'Achilles\\s+tendon\\s+repair', 'Achilles\\s+tendon\\s+reconstruction',
  'open\\s+reduction\\s+(?:and\\s+)?internal\\s+fixation[^.,\\n]{0,40}', 'ORIF\\s+(?:of\\s+)?[^.,\\n]{5,40}',
  '(?:knee|shoulder|hip|ankle|elbow|wrist)\\s+arthroscop[^.,\\n]{0,40}', 'arthroscopic\\s+[^.,\\n]{5,50}',
  'distal\\s+radius\\s+(?:ORIF|fracture\\s+fixation)', 'tibial\\s+plateau\\s+(?:ORIF|fracture\\s+fixation)',
  'femoral\\s+neck\\s+(?:ORIF|fracture\\s+fixation)', 'proximal\\s+humerus\\s+(?:ORIF|fracture\\s+fixation)',
  'clavicle\\s+(?:ORIF|fracture\\s+fixation)', 'calcaneus\\s+(?:ORIF|fracture\\s+fixation)', 'tibial\\s+tubercle\\s+osteotomy',
  'high\\s+tibial\\s+osteotomy', 'distal\\s+femoral\\s+osteotomy', 'carpal\\s+tunnel\\s+release', 'cubital\\s+tunnel\\s+release',
  'trigger\\s+finger\\s+release', "Dupuytren(?:'?s)?\\s+(?:contracture\\s+)?release", 'bunionectomy', 'hallux\\s+valgus\\s+correction',
  'first\\s+metatarsophalangeal\\s+arthrodesis', 'ankle\\s+arthrodesis', 'subtalar\\s+arthrodesis',
  'lumbar\\s+(?:fusion|discectomy|laminectomy|microdiscectomy)', 'cervical\\s+(?:fusion|discectomy|ACDF)', 'ACDF\\b',
  'meniscal?\\s+(?:repair|debridement|meniscectomy|allograft)', 'hamstring\\s+graft\\b', 'patellar\\s+tendon\\s+graft\\b',
  'quadriceps\\s+tendon\\s+graft\\b',
].map((source) => new RegExp(source, 'gi'));

const cleanProcedure = (name: string) =>
  name
    .replace(/^\s*\(?\d{1,2}[).]\s*/, '')
    .replace(/\s*[-–—]\s*modifier.*$/i, '')
    .replace(/[,;.]+$/, '')
    .trim();

export function detectProcedures(text: string): string[] {
  const names = new Set<string>();
  const PROCEDURE_LINE =
    /(?:^|\n)\s*(?:operative\s+procedures?|(?:operative\s+)?procedures?(?:\s+performed)?|operations?(?:\s+performed)?|surgery)\s*:[^\S\n]*([^\n]{5,80})/gim;
  for (const m of allMatches(PROCEDURE_LINE, text)) {
    const name = cleanProcedure(m[1].split(/\.\s/)[0]);
    if (name.length > 4 && !/\b(?:was|were|is|are)\b/i.test(name)) names.add(name);
  }
  const header = /(?:^|\n)\s*(?:procedures?(?:\s+(?:performed|done))?|operations?(?:\s+performed)?)\s*:[^\S\n]*\n/i.exec(text);
  if (header) {
    for (const item of readNumberedList(text, header.index + header[0].length)) {
      const name = cleanProcedure(item);
      if (name.length > 4) names.add(name);
    }
  }
  if (names.size === 0) {
    for (const m of allMatches(/patient\s+underwent\s+(?:a\s+|an\s+)?([A-Z][^.,\n]{8,70})/gi, text)) names.add(m[1].trim());
    for (const pattern of PROCEDURE_PATTERNS) for (const m of allMatches(pattern, text)) names.add(m[0].trim());
    for (const m of allMatches(ABBREVIATION, text)) names.add(ABBREVIATIONS[m[1]]);
  }
  let list = [...names].filter((n) => !/\bmodifier\b|\bcpt\b|minutes?\)|code\s+given|%\s+longer|complexity\s+associated/i.test(n));
  const dropIfOthers = (pattern: RegExp) => {
    if (list.length <= 1) return;
    const rest = list.filter((n) => !pattern.test(n));
    if (rest.length) list = rest;
  };
  dropIfOthers(/^(?:application|placement)\s+of\s+(?:a\s+)?[\w\s-]*(?:cast|splint|sling|dressing|drain)\b/i);
  dropIfOthers(/^attempted\b/i);
  return dedupeContained(list, (n) => n).slice(0, MAX_DETECTED_PROCEDURES);
}

// ---- surgeon

const H = '[^\\S\\n]';
// Name words in any script, as written (case kept: "in the" after a name is no part of it), or in capitals.
const NAME = "(?:\\p{Lu}[\\p{Ll}'’]+(?:[-'’]\\p{Lu}[\\p{Ll}'’]+)?|\\p{Lu}{2,}(?:[-'’]\\p{Lu}{2,})?)";
const FULL = `${NAME}(?:${H}+${NAME}){0,2}`;
const LISTED = `${NAME}(?:${H}+\\p{Lu}\\.?)?(?:${H}+${NAME}){1,2}`;

/** Where the name follows (case ignored), and whether it needs the Dr title there. */
const SURGEON_LEADS: readonly [RegExp, 'doctor' | 'listed' | 'full'][] = [
  [new RegExp(`(?<!\\bassistant\\s)(?:operating surgeon|attending surgeon|primary surgeon|surgeon)s?[*_]*\\s*:[*_]*${H}*(?=Dr\\b)`, 'giu'), 'doctor'],
  [/performed\s+by\s+(?=Dr\b)/giu, 'doctor'],
  [/\bI,?\s+Dr\.?[^\S\n]+/gu, 'full'],
  [new RegExp(`^[#*_\\s]*(?:primary|attending|operating)${H}+surgeon[*_]*\\s*:[*_]*${H}*`, 'gimu'), 'listed'],
  [new RegExp(`^[#*_\\s]*surgeon[*_]*\\s*:[*_]*${H}*`, 'gimu'), 'listed'],
  [new RegExp(`^[|\\s]*surgeon[\\s|]+`, 'gimu'), 'listed'],
];
const DOCTOR_AT = new RegExp(`^Dr\\.?${H}+(${FULL})`, 'u');
const LISTED_AT = new RegExp(`^(?:Dr\\.?${H}+)?(${LISTED}|${NAME})`, 'u');
const FULL_AT = new RegExp(`^(${FULL})`, 'u');
const CREDENTIAL_AFTER = new RegExp(`(?:^|[^\\p{L}])Dr\\.?${H}+(${FULL}),?\\s+(?:MD|DO|FAAOS|FACS)\\b`, 'u');

// A name never runs into the next label of a collapsed line ("Dr. Ana Roe Assistant: …").
const ROLE_WORD = /\s+(?:Assistants?|Residents?|Fellows?|Anesthesi\w*|Anaesthe\w*|Co-?surgeon|Surgeons?|Date|Procedure|Attending|Scrub|Circulator)\b.*$/su;
const titleCase = (name: string) => name.replace(/\p{Lu}{2,}/gu, (w) => w.charAt(0) + w.slice(1).toLowerCase());

/** "Dr. " and the operating surgeon's name as the report writes it (accents kept), or empty. */
export function detectSurgeon(text: string): string {
  for (const [lead, form] of SURGEON_LEADS) {
    for (const m of allMatches(lead, text)) {
      const rest = text.slice(m.index + m[0].length);
      const name = (form === 'doctor' ? DOCTOR_AT : form === 'full' ? FULL_AT : LISTED_AT).exec(rest)?.[1];
      if (name) return `Dr. ${titleCase(name.replace(ROLE_WORD, '').trim())}`;
    }
  }
  const credential = CREDENTIAL_AFTER.exec(text);
  return credential ? `Dr. ${titleCase(credential[1].trim())}` : '';
}

// ---- diagnoses and indication

function diagnosisAfter(pattern: RegExp, text: string): string {
  const m = pattern.exec(text);
  if (!m) return '';
  const inline = m[1].trim();
  if (inline.length > 3) return inline.replace(/[,;.]+$/, '').trim();
  return readNumberedList(text, m.index + m[0].length)
    .map((item) => item.replace(/[,;.]+$/, ''))
    .join('; ');
}

export function extractDiagnoses(text: string): ReportDiagnoses {
  const preop = diagnosisAfter(/(?:^|\n)\s*pre[-\s]?op(?:erative)?\s+diagnos[ie]s\s*:[^\S\n]*([^\n]*)/i, text);
  const postop = diagnosisAfter(/(?:^|\n)\s*post[-\s]?op(?:erative)?\s+diagnos[ie]s\s*:[^\S\n]*([^\n]*)/i, text);
  return { preop, postop, primary: postop || preop };
}

const PATIENT_LEAD =
  /^(?:(?:(?:Mr|Mrs|Ms|Miss|Mx)\.?\s+)?(?:[A-Z][a-z]+(?:\s+[A-Z][a-z]+)+|(?:\[REDACTED\]\s*)+|[A-Z][a-z]+)\s+is\s+(?:an?\s+)?)?\d+[-\s]?(?:years|year|yrs|yr|y\.?o\.?|y\/o|yo|y)[-\s]?(?:old|of\s+age)?\s*(?:male|female|man|woman)?\s+(?:with|who|presenting|presented)\s*/i;

/** An indication without its "for surgery:" label and its "65-year-old male with" lead. */
export function cleanIndication(text: string): string {
  return collapse(text.replace(/^for\s+(?:procedure|surgery|operation)\s*:\s*/i, '').replace(PATIENT_LEAD, ''));
}

export function extractIndication(text: string, sections: ReportSections, diagnoses: ReportDiagnoses): string {
  if (sections.indications?.trim()) return cleanIndication(sections.indications).slice(0, 300);
  if (diagnoses.preop || diagnoses.postop) return cleanIndication(diagnoses.preop || diagnoses.postop);
  const diagnosis = /diagnosis\s*:\s*([^\n]{5,120})/i.exec(text);
  if (diagnosis) return cleanIndication(diagnosis[1].replace(/[,;]+$/, '').trim());
  const presents = /(?:patient\s+presents?\s+with|indicated\s+for|indication\s+for)\s+([^.]{10,120})/i.exec(text);
  return presents ? presents[1].trim() : '';
}

// ---- demographics

const COMORBIDITIES: readonly [RegExp, string][] = [
  [/\bdiabetes(?:\s+mellitus)?\b|\bDM(?:\s+type\s+[12])?\b/i, 'Diabetes'],
  [/\bhypertension\b|\bHTN\b|\bhigh blood pressure\b/i, 'Hypertension'],
  [/\bobesity\b|\bobese\b|\bmorbidly obese\b|\bBMI\s+[3-9]\d/i, 'Obesity'],
  [/\b(?:coronary artery disease|CAD|ischemic heart disease|angina)\b/i, 'Coronary artery disease'],
  [/\b(?:congestive heart failure|CHF|heart failure)\b/i, 'Heart failure'],
  [/\bCOPD\b|\bchronic obstructive pulmonary\b|\bemphysema\b/i, 'COPD'],
  [/\batrial fibrillation\b|\bAFib\b|\bAF\b/i, 'Atrial fibrillation'],
  [/\bosteoporosis\b|\bosteopenia\b|\bosteopenic\b/i, 'Osteoporosis'],
  [/\brheumatoid arthritis\b|\bRA\b/i, 'Rheumatoid arthritis'],
  [/\b(?:chronic kidney disease|CKD|renal failure|ESRD)\b/i, 'Chronic kidney disease'],
  [/\b(?:hypothyroid|hyperthyroid|thyroid disease)\b/i, 'Thyroid disease'],
  [/\b(?:current smoker|smoking|tobacco use|pack-year)\b/i, 'Tobacco use'],
  [/\b(?:peripheral vascular disease|PVD|PAD)\b/i, 'Peripheral vascular disease'],
];

export function detectDemographics(text: string): ReportDemographics {
  const out: ReportDemographics = {};
  for (const pattern of [/\b(\d{1,3})[- ]?(?:year|yr)[- ]?(?:old|of age)\b/i, /\bage[:\s]+(\d{1,3})\b/i, /\b(\d{2,3})\s*[- ]?y\.?o\.?\b/i]) {
    const m = pattern.exec(text);
    if (m) {
      out.age = m[1];
      break;
    }
  }
  const male = allMatches(/\b(?:male|gentleman|man\b|he\b|his\b)\b/gi, text).length;
  const female = allMatches(/\b(?:female|woman\b|lady|she\b|her\b)\b/gi, text).length;
  if (male > female) out.gender = 'Male';
  else if (female > male) out.gender = 'Female';
  const found = COMORBIDITIES.filter(([p]) => p.test(text)).map(([, label]) => label);
  if (found.length) out.comorbidities = found.join(', ');
  return out;
}
