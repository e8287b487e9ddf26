/** The set-up side of an operative report: position, tourniquet, anesthesia, equipment, draping, sutures, notes and the post-op plan. */
import type { PostopPlan } from '../../db';
import { allMatches, collapse, escapeRegExp, splitSentences } from './text';

const POSITION_RULES: readonly [string, RegExp[]][] = [
  // "with" as a whole word, so that "without a leg holder" is not read as with one.
  ['Knee Arthroscopy — With Leg Holder', [/knee arthroscop\w+.*?(?:with\b|w\/|using).*?leg holder/i, /leg holder.*?knee arthroscop/i]],
  ['Knee Arthroscopy — Without Leg Holder', [/knee arthroscop\w+.*?(?:without|no).*?leg holder/i]],
  ['Beach Chair', [/beach.?chair/i]],
  ['Lateral Decubitus', [/lateral decubitus/i, /(?:right|left) lateral(?! femoral| condyle| knee| hip| malleolus)/i]],
  ['Lazy Lateral', [/lazy lateral/i, /semi.?lateral/i]],
  ['Traction Table', [/traction table/i, /fracture table/i]],
  ['Prone', [/\bprone\b/i]],
  ['Supine With Bump', [/supine.*?(?:bump|wedge|bolster)/i, /(?:bump|wedge|bolster).*?supine/i]],
  ['Supine', [/\bsupine\b/i, /dorsal decubitus/i]],
];

/** The positions the reader can propose: names of the positioning tab's standard positions. */
export const REPORT_POSITIONS: readonly string[] = POSITION_RULES.map(([name]) => name);

export const POSITIONING_EQUIPMENT: readonly string[] = [
  'leg holder',
  'hip distractor',
  'lateral hip distractor',
  'femoral distractor',
  'bean bag',
  'axillary roll',
  'arm board',
  'arm holder',
  'arm positioner',
  'shoulder positioner',
  'lateral positioner',
  'lateral decubitus positioner',
  'traction boot',
  'stirrups',
  'candy cane',
  'perineal post',
  'well leg holder',
  'contralateral leg holder',
  'padded lateral support',
  'kidney rest',
  'bump',
  'bolster',
  'wedge',
  'gel roll',
];

const ANESTHESIA_PATTERNS: readonly RegExp[] = [
  /\bgeneral\s+endotracheal\s+anesthesia\b/i,
  /\bgeneral\s+(?:anesthesia|anesthetic)\b/i,
  /\bspinal\s+(?:anesthesia|block)\b/i,
  /\bspinal\b(?=\s+(?:was\s+)?(?:administered|performed|used|placed|given))/i,
  /\bepidural\s+(?:anesthesia|block)\b/i,
  /\b(?:femoral|adductor canal|popliteal|interscalene|supraclavicular|infraclavicular|axillary|sciatic|saphenous|ankle)\s+(?:nerve\s+)?(?:block|regional)\b/i,
  /\bregional\s+anesthesia\b/i,
  /\bMAC\b|\bmonitored\s+anesthesia\s+care\b/i,
  /\blocal\s+anesthesia\b/i,
  /\btotal\s+intravenous\s+anesthesia\b|\bTIVA\b/i,
  /\bcombined\s+spinal[- ]epidural\b|\bCSE\b/i,
];

/** A phrase the sentence denies ("No leg holder was used", "without a traction table", "… was not used"). */
export function isNegatedIn(sentence: string, phrase: RegExp): boolean {
  const m = phrase.exec(sentence);
  if (!m) return false;
  const before = sentence.slice(Math.max(0, m.index - 40), m.index);
  const after = sentence.slice(m.index + m[0].length, m.index + m[0].length + 30);
  return /\b(?:no|without|not|nor|never|neither)\b[^,;]*$/i.test(before) || /^[^,;.]*\b(?:was|were)\s+(?:not|never)\s+(?:used|applied|placed|employed|needed)/i.test(after);
}

/** Sentences and lines, for rules that read a denial in the sentence it is written in (the last text's kept: several rules read one report). */
let lastSentences: { text: string; sentences: readonly string[] } | null = null;
function sentencesOf(text: string): readonly string[] {
  if (lastSentences?.text !== text) lastSentences = { text, sentences: text.split(/(?<=[.!?])\s+|\n+/).filter((s) => s.trim()) };
  return lastSentences.sentences;
}

/**
 * True when some sentence names the pattern without denying it. A pattern
 * (they hold no anchors) that matches nowhere in the text matches in no
 * sentence of it.
 */
const affirmed = (text: string, pattern: RegExp) => {
  const once = pattern.global ? new RegExp(pattern.source, pattern.flags.replace('g', '')) : pattern;
  return once.test(text) && sentencesOf(text).some((s) => once.test(s) && !isNegatedIn(s, once));
};

export function detectPosition(text: string): string {
  return POSITION_RULES.find(([, patterns]) => patterns.some((p) => (/leg holder|traction|fracture table|bump|wedge|bolster/i.test(p.source) ? affirmed(text, p) : p.test(text))))?.[0] ?? '';
}

export function detectTourniquet(text: string): { tourniquet: boolean; tourniquet_sterile: string | null } {
  if (/tourniquet (?:was |were )?(?:not |never )(?:applied|used|inflated|placed|employed)|without (?:a |the )?tourniquet|no tourniquet|tourniquet.free/i.test(text)) {
    return { tourniquet: false, tourniquet_sterile: null };
  }
  const used =
    /\b(?:pneumatic |thigh |upper arm )?tourniquet (?:was |were )?(?:applied|inflated|used|placed|employed|utilized)|tourniquet(?: pressure)? (?:was )?(?:set|inflated|applied|at)\b/i.test(text) ||
    /\b(?:pneumatic|thigh|upper\s*arm|forearm|calf|ankle|arm|leg|sterile)\s+tourniquet\b/i.test(text);
  if (!used) return { tourniquet: false, tourniquet_sterile: null };
  const sterile = /(?<!non[-\s]?)sterile\s+tourniquet|tourniquet\s+(?:was\s+)?(?:applied\s+(?:in\s+a?\s+)?)?sterile/i.test(text);
  return { tourniquet: true, tourniquet_sterile: sterile ? 'sterile' : null };
}

const TECHNIQUE_WORD =
  /\b(?:general|spinal|epidural|regional|block|MAC|monitored|local|sedation|LMA|endotracheal|ETT|GETA|TIVA|intravenous|IV|combined|CSE|neuraxial|interscalene|supraclavicular|infraclavicular|axillary|femoral|adductor|popliteal|sciatic|ankle|bier|digital|wrist|hematoma)\b/i;

export function detectAnesthesia(text: string): string {
  // The line's text only when it names a technique: "Anesthesia: Dr. <name>" names a person.
  const line = /(?:^|\n)[#*_\s]*anesthesia[*_]*\s*:[*_]*\s*([^\n.;]{2,60})/i.exec(text);
  if (line && TECHNIQUE_WORD.test(line[1]) && !/\[REDACTED|\b(?:Dr|Mr|Mrs|Ms)\b/.test(line[1])) return `Anesthesia: ${line[1].trim()}`;
  for (const pattern of ANESTHESIA_PATTERNS) {
    const m = pattern.exec(text);
    if (m) return `Anesthesia: ${m[0].trim()}`;
  }
  return '';
}

const EQUIPMENT_PATTERNS = POSITIONING_EQUIPMENT.map((phrase) => [phrase, new RegExp(`\\b${escapeRegExp(phrase)}\\b`, 'i')] as const);

export function equipmentSentence(text: string): string {
  const found = EQUIPMENT_PATTERNS.filter(([, p]) => affirmed(text, p)).map(([phrase]) => phrase.charAt(0).toUpperCase() + phrase.slice(1));
  return found.length ? `${found.join(', ')} used.` : '';
}

export function drapingText(text: string): string {
  return splitSentences(text)
    .filter(
      (s) =>
        /\b(?:stockinette|ioban|loban|coban|duraprep|betadine|chlorhexidine|chloraprep|hibiclens|impervious|extremity cover|u-drape|split-drape|adherent drape)\b/i.test(s) &&
        /\b(?:draped?|draping|stockinette|ioban|loban|coban|sterile|prep(?:ped)?)\b/i.test(s),
    )
    .slice(0, 3)
    .join(' ')
    .trim();
}

const POSITIONING_WORDS =
  /\b(?:position(?:ed|ing)?|table|padding|padded|pillow|support|bump|floron|bean ?bag|axillary roll|arm board|arm holder|traction|gel roll|drop.?side|lateral\s+decubitus|supine|prone|beach.?chair)\b/i;
const NOT_POSITIONING = [/\btourniquet\b/i, /\bdiagnos/i, /\b(?:cast|splint|sling|dressing)\b/i, /\b(?:reduction|fracture|K-?wires?|osteotomy|fixation)\b/i];

export function positioningSentences(text: string): string {
  return splitSentences(text)
    .filter((s) => POSITIONING_WORDS.test(s) && !NOT_POSITIONING.some((p) => p.test(s)))
    .slice(0, 4)
    .join(' ')
    .trim();
}

const SUTURE_PATTERNS = [
  /\b(?:#?\s*(?:[0-9]-?0|[0-9])\s+)(?:vicryl|monocryl|chromic|silk|nylon|prolene|ethibond|mersilene|pds|maxon|biosyn|dexon|chromic gut|plain gut|monocryl plus|quill|stratafix)[^.]{0,60}/gi,
  /(?:closed?|sutur\w+|approximat\w+|repair\w+)\s+(?:with|using)\s+([^.]{10,100})/gi,
];

export function suturePreference(text: string): string {
  const kept: string[] = [];
  for (const pattern of SUTURE_PATTERNS) {
    for (const m of allMatches(pattern, text)) {
      const phrase = collapse(m[1] ?? m[0]).replace(/[,;]+$/, '');
      if (phrase.length >= 5 && phrase.length <= 119 && !kept.includes(phrase)) kept.push(phrase);
    }
  }
  return kept.slice(0, 5).join('; ');
}

export function generalNotes(text: string): string {
  return splitSentences(text)
    .filter((s) => /\b(?:glove size|gown|music|preference|prefers?|usually|typically|always|requires?|special|request|note:|important:|comment)\b/i.test(s))
    .slice(0, 3)
    .join(' ');
}

// ---- post-operative plan

const cut = (text: string, max: number) => collapse(text).slice(0, max).trimEnd();

const WEIGHTBEARING_RULES: readonly [RegExp, string][] = [
  [/\b(?:non.?weight.?bear\w*|NWB|no weight bear\w*|non weight bear\w*)\b/i, 'Non-weightbearing'],
  [/\b(?:weight.?bear\w*\s+as\s+tolerat\w*|WBAT|full weight bear\w*|FWB)\b/i, 'Weight bearing as tolerated'],
  [/\b(?:partial\s+weight.?bear\w*|PWB|toe.?touch\s+weight.?bear\w*|TTWB)\b/i, 'Partial weightbearing'],
  [/\b(?:protected\s+weight.?bear\w*|foot.?flat)\b/i, 'Protected weightbearing'],
  [/\bheel\s+weight.?bear\w*\b/i, 'Heel weightbearing'],
  [/\bambulat\w+\s+(?:with\s+(?:assistance|assist|walker|crutches?)|POD\s*0)\b/i, 'Weight bearing as tolerated'],
];

const BRACE =
  /(?:placed\s+in(?:\s+a)?|apply(?:ing)?|applied|wear(?:ing)?|discharged\s+(?:in|with)|immobilized\s+(?:in|with)|fitted\s+(?:with|for)|use\s+(?:a\s+)?)\s*(?:[\w-]+\s+){0,2}((?:knee\s+)?(?:hinged\s+)?(?:brace|immobilizer|splint|cast|cam\s+boot|post.?op\s+shoe|walker\s+boot|sling|abduction\s+pillow|shoulder\s+sling|velpeau|long\s+arm\s+cast|short\s+arm\s+cast|thumb\s+spica|sugar\s+tong\s+splint))[^.\n]{0,60}/i;

const BRACE_DEVICE =
  /\b(?:(?:hinged\s+)?(?:knee\s+)?(?:brace|immobilizer)|splint|cast|cam\s+boot|post.?op\s+shoe|walker\s+boot|(?:shoulder\s+)?sling|abduction\s+pillow|(?:soft\s+|cervical\s+|hard\s+)?collar|velpeau|thumb\s+spica)\b/i;
const DVT_WORD = /\b(?:DVT|VTE|chemoprophylaxis|thromboprophylaxis|anticoagula\w*|blood\s+thinners?)\b/i;

const DVT_PATTERNS = [
  /\b(?:aspirin|ASA)\s+\d+\s*mg[^.\n]{0,60}/i,
  /\b(?:enoxaparin|Lovenox)\s+(?:\d+\s*mg)?[^.\n]{0,60}/i,
  /\b(?:rivaroxaban|xarelto|apixaban|eliquis|warfarin|coumadin|heparin)\b[^.\n]{0,60}/i,
  /\bDVT\s+(?:prophylaxis|prevention)[^.\n]{0,80}/i,
  /\b(?:anticoagulat\w+|chemoprophylaxis)[^.\n]{0,60}/i,
  /sequential compression device|SCD[^.\n]{0,40}/i,
];

const FOLLOWUP_PATTERNS = [
  /follow.?up (?:in|at)\s+(\d+(?:\.\d+)?(?:\s*(?:-|to)\s*\d+)?\s+(?:day|week|month)s?(?:\s+and\s+\d+\s+(?:day|week|month)s?)?)/gi,
  /return (?:to (?:clinic|office) )?in\s+(\d+(?:\s*(?:-|to)\s*\d+)?\s+(?:day|week|month)s?)/gi,
  /(?:clinic|office)\s+visit\s+(?:in|at)\s+(\d+\s+(?:day|week|month)s?)/gi,
  /\bRTC\b[^.\n]{0,30}?(\d+\s+(?:day|week|month)s?\s+(?:post.?op|postoperative)?)/gi,
  /\bRTC\b[^.\n]{0,30}?(\d+\s+(?:day|week|month)s?)/gi,
  /(?:follow.?up|RTC|return)[^.\n]{0,40}?in\s+(\d+\s+(?:day|week|month)s?)/gi,
  /post.?op(?:erative)?\s+visit\s*:?\s*(?:in\s+)?(\d+(?:\s+to\s+\d+)?\s+(?:day|week|month)s?)/gi,
  /(\d+(?:\s+to\s+\d+)?\s+(?:day|week|month)s?)\s+post.?op(?:eratively)?\b/gi,
];

const DRESSINGS =
  /(?:postoperative\s+)?dressing(?:\s+of)?\s+([^.\n]{5,120}(?:pad|stocking|wrap|bandage|splint|cast|sling|dressing|ace|ted|abd|coban|kerlix|telfa|xeroform|adaptic|gauze|foam|silver|compression)[^.\n]{0,60})|(?:applied|placed)\s+([^.\n]{5,80}(?:abd\s+pad|ted\s+stocking|ace\s+wrap|compression\s+dressing|coban|kerlix|soft\s+dressing|bulky\s+dressing)[^.\n]{0,40})/i;

/** The post-op plan from the post-op text `p` (the brace also from the whole report `w`); only what was found. */
export function postopPlan(p: string, w: string): PostopPlan {
  const plan: PostopPlan = {};
  const wb = WEIGHTBEARING_RULES.find(([pattern]) => pattern.test(p));
  if (wb) {
    const span = /(?:NWB|WBAT|PWB|non.?weight.?bear\w*|weight.?bear\w*\s+as\s+tolerat\w*)(?:\s+[×x]\s*|\s+for\s+)(\d+\s+(?:week|day|month)s?)/i.exec(p);
    plan.weightbearing = span ? `${wb[1]} × ${span[1]}` : wb[1];
  }
  const braceSentence = sentencesOf(p).find((s) => BRACE_DEVICE.test(s));
  const brace = BRACE.exec(p) ?? (braceSentence ? null : BRACE.exec(w));
  if (braceSentence && isNegatedIn(braceSentence, BRACE_DEVICE) && !brace) plan.brace = 'None';
  else if (brace) plan.brace = cut(brace[0], 80);
  else if (braceSentence) {
    // A device named without a verb ("Hinged knee brace.", "Sling with abduction pillow for 6 weeks", "in a splint").
    const m = new RegExp(`(?:[\\w-]+\\s+){0,2}${BRACE_DEVICE.source}[^.\\n]{0,60}`, 'i').exec(braceSentence);
    if (m) plan.brace = cut(m[0].replace(/^(?:(?:for|in|with|and|then|a|an|the|weeks?|days?|\d+)\s+)+/i, ''), 80);
  }
  const pt = /(?:physical ther\w+|\bPT\b|rehab(?:ilitation)?)\s+(?:to\s+begin|start\w*|initiat\w*|referr\w*)?[^.\n]{0,60}/i.exec(p);
  if (pt) plan.PT = cut(pt[0], 60);
  const dvtSentence = sentencesOf(p).find((s) => DVT_WORD.test(s));
  if (dvtSentence && isNegatedIn(dvtSentence, DVT_WORD)) plan.DVT = 'None';
  else for (const pattern of DVT_PATTERNS) {
    const m = pattern.exec(p);
    if (m) {
      plan.DVT = cut(m[0], 80);
      break;
    }
  }
  const visits: string[] = [];
  for (const pattern of FOLLOWUP_PATTERNS) {
    for (const m of allMatches(pattern, p)) {
      const v = (m[1] ?? m[0]).trim();
      if (!visits.includes(v)) visits.push(v);
    }
  }
  if (visits.length) plan.followup = visits.slice(0, 4).join(', ');
  const wound = /(?:wound care|dressing change|staple removal|suture removal)[^.\n]{0,80}/i.exec(p);
  if (wound) plan['Wound Care'] = cut(wound[0], 80);
  const meds = /(?:prescrib\w+|discharg\w+.*?(?:with|on))\s+([^.\n]{10,100}(?:pain|opioid|narcotic|antibiotic|cephalexin|keflex|augmentin)[^.\n]{0,60})/i.exec(p);
  if (meds) plan.Medications = cut(meds[1], 80);
  const dressing = DRESSINGS.exec(p);
  const cryo = /\bcryotherap\w+[^.\n]{0,80}/i.exec(p);
  const parts = [dressing ? cut(dressing[1] ?? dressing[2], 100) : '', cryo ? cut(cryo[0], 80) : ''].filter(Boolean);
  if (parts.length) plan.Dressings = parts.join('; ');
  return plan;
}
