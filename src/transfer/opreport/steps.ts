/** Surgical steps of an operative report: a trusted numbered technique, else filtered narrative sentences; complications appended. */
import { allMatches, collapse, type ReportSections } from './text';

export interface ReportStep {
  step_number: number;
  step_text: string;
  is_critical: 0 | 1;
}

const ACTION_VERBS = [
  'incision', 'incised', 'approached', 'approach', 'exposed', 'exposure', 'dissect', 'dissection', 'identified', 'elevated',
  'retracted', 'retraction', 'released', 'release', 'detached', 'detachment', 'performed', 'accomplished', 'completed', 'achieved',
  'carried out', 'undertaken', 'made', 'created', 'established', 'placed', 'positioned', 'inserted', 'implanted', 'introduced',
  'passed', 'cemented', 'press.fit', 'impacted', 'seated', 'trialed', 'broached', 'reamed', 'drilled', 'tapped',
  'cut', 'resected', 'resection', 'removed', 'excised', 'excision', 'reduced', 'reduction', 'stabilized', 'fixated',
  'fixed', 'repaired', 'reconstructed', 'arthrotomy', 'capsulotomy', 'capsulorrhaphy', 'osteotomy', 'irrigated', 'irrigation', 'debrided',
  'debridement', 'closed', 'closure', 'approximated', 'sutured', 'harvested', 'harvest', 'prepared', 'fashioned', 'confirmed',
  'verified', 'checked', 'applied', 'pinned', 'wired', 'plated', 'nailed', 'screwed', 'anchored', 'fixation',
  'countersunk', 'tensioned', 'docked', 'shuttled', 'tunneled', 'whipstitched', 'burred', 'rasped', 'morselized', 'grafted',
  'augmented', 'contoured', 'notched', 'osteotomized', 'decorticated', 'curetted', 'microfractured', 'tenotomy', 'tenodesis', 'tenodesed',
  'mobilized', 'everted', 'dislocated', 'relocated', 'ligated', 'clamped', 'coagulated', 'cauterized', 'transected', 'delivered',
  'reflected', 'incorporated', 'plicated', 'imbricated', 'laminectomy', 'discectomy', 'fusion', 'arthrodesis', 'decompressed', 'distracted',
  'injected', 'aspirated', 'infiltrated', 'instilled', 'close', 'suture', 'approximate', 'irrigate', 'repair', 'reconstruct',
  'reduce', 'excise', 'resect', 'insert', 'remove', 'place', 'expose', 'elevate', 'retract', 'ream',
  'broach', 'drill', 'tap', 'cement', 'impact', 'seat', 'debride', 'identify', 'mobilize', 'stabilize',
  'obtain', 'obtained', 'secure', 'secured', 'bridge', 'bridged', 'contour', 'fenestrate', 'fenestrated', 'exsanguinate',
  'restore', 'restored', 'reapproximate', 'reapproximated', 'tighten', 'tightened', 'evacuate', 'evacuated', 'tamp', 'tamped',
  'palpate', 'palpated', 'capture', 'captured', 'pronate', 'pronated', 'supinate', 'supinated', 'coagulate', 'coagulating',
];

// Written as pattern text on purpose: "press.fit" matches press-fit and press fit.
const ACTION_VERB = new RegExp(`\\b(${ACTION_VERBS.join('|')})\\b`, 'i');
export const hasActionVerb = (text: string): boolean => ACTION_VERB.test(text);

const TOURNIQUET = /\btourniquet\b/i;
const ANESTHESIA = /\b(?:anesthesia|anesthesiologist|anesthetized|PACU|CRNA)\b/i;

const NOT_A_STEP: readonly RegExp[] = [
  /^[A-Z][A-Z0-9\s/&()-]{2,}:?\s*$/,
  TOURNIQUET,
  ANESTHESIA,
  /\b(?:consent|informed|discussed|patient agrees|family present)\b/i,
  /\b(?:intraoperative finding|noted\s+(?:grade|stage)|finding\s+(?:of|include))\b/i,
  /\b(?:time.?out|timeout)\b/i,
  /\bpatient\s+was\s+(?:placed|positioned)\b|\bpositioned\s+(?:supine|prone|lateral|beach.?chair)\b|\bplaced\s+in\s+the\s+\w+\s+position\b|\bbrought\s+(?:back\s+)?(?:in)?to\s+the\s+operating\s+room\b/i,
  /\b(?:modifier|CPT|billing|reimburs\w+|\d+\s*%\s+longer|procedural\s+length|code\s+given|standard\s+\w+\s+open\s+reduction)\b/i,
  /\b(?:attestation|I\s+was\s+present|present\s+for\s+the\s+entire|performed\s+all\s+critical\s+portions|participated\s+in\s+the\s+entire|dictated|electronically\s+signed|tolerated\s+the\s+procedure|counts?\s+(?:were|was)\s+correct|(?:awoke|awoken|emerged)\s+from\s+anesthesia|taken\s+to\s+(?:the\s+)?(?:recovery|PACU)|in\s+stable\s+condition|to\s+the\s+floor)\b/i,
  /draped?\s+in\s+(?:a?\s+)?(?:normal|standard|usual)\s+sterile\s+fashion/i,
];

export function isStepSentence(sentence: string): boolean {
  if (sentence.length < 16 || sentence.length > 400) return false;
  if (NOT_A_STEP.some((p) => p.test(sentence))) return false;
  return hasActionVerb(sentence);
}

const CRITICAL =
  /\b(?:critical(?:\s+step)?|key\s+step|carefully|meticulous(?:ly)?|caution|danger(?:ous)?|neurovascular|protect(?:ed|ing)?|preserv(?:e|ed|ing)|avoid(?:ed|ing)?|inadvertent(?:ly)?|at\s+risk|take\s+care|nerve|arter(?:y|ial)|vein|venous|vessel|peroneal|sciatic|median\s+nerve|ulnar\s+nerve|radial\s+nerve|tibial\s+nerve|femoral\s+nerve|superficial\s+peroneal|deep\s+peroneal|brachial\s+plexus|spinal\s+cord|dura(?:l)?|nerve\s+root|great\s+vessels)\b/i;
const FLUOROSCOPY = /\bfluoroscop\w*\b/i;
const HARDWARE = /\b(?:implant|component|screw|plate|nail|stem|head|cup|tray|insert|graft|anchor|cage|rod|prosthes\w*|cement|spacer|fixat\w*|arthroplasty|replacement)\b/i;

export function isCriticalStep(text: string): boolean {
  return CRITICAL.test(text) || (FLUOROSCOPY.test(text) && HARDWARE.test(text));
}

const LEAD_IN =
  /^(?:(?:the\s+)?(?:patient\s+was\s+(?:then\s+)?|we\s+(?:then\s+)?|i\s+(?:then\s+)?|the\s+surgeon\s+(?:then\s+)?)|at\s+this\s+(?:point|time|juncture)[,\s]+|attention\s+was\s+(?:then\s+)?turned\s+(?:to|toward)[^,]{0,20},\s*|next[,\s]+|following\s+this[,\s]+|subsequently[,\s]+|thereafter[,\s]+)/i;

/** The step without its lead-in ("We then", "At this point,"), unless too little would remain. */
export function removeLeadIn(text: string): string {
  const rest = text.replace(LEAD_IN, '');
  if (rest.length < 15) return text;
  return rest.charAt(0).toUpperCase() + rest.slice(1);
}

const SENTENCE_END = /(?<!\b(?:No|Nos|Fig|Dr|Mr|Mrs|Ms|vs|approx|St|Ave|Rd|Dept|Inc|Ltd|Jr|Sr))([.!?])\s+(?=[A-Z0-9(])/g;
const CLAUSE_SPLIT = /(?:;\s+|,?\s+and\s+then\s+|,\s+then\s+)/i;
const LIST_MARK = /^\s*(?:step\s+\d+\s*[:.)-]?\s*|\(?\d{1,2}[.)]\s+|[a-z][.)]\s+|[-–—*•·▪◦]\s*)/i;
const CONJUNCTION = /^(?:and\s+then\s+|and\s+|then\s+|next[,:]?\s+)/i;

/** The source cut into candidate step sentences, clauses split off when each is an action of its own. */
export function stepSentences(source: string): string[] {
  const out: string[] = [];
  for (const raw of source.split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    for (const piece of line.replace(SENTENCE_END, '$1\n').split('\n')) {
      const parts = piece.split(CLAUSE_SPLIT);
      const split = parts.length > 1 && parts.every((p) => p.trim().length >= 20 && hasActionVerb(p));
      for (const part of split ? parts : [piece]) {
        const text = collapse(part.replace(LIST_MARK, '').replace(CONJUNCTION, ''));
        if (text) out.push(text);
      }
    }
  }
  return out;
}

const NO_COMPLICATION =
  /\b(?:without(?:\s+any)?\s+complication|no\s+(?:complication|injury|evidence)|uncomplicated|free\s+of\s+complication|risks?\b|potential\b|but\s+not\s+limited\s+to|benefits\s+and\s+alternatives|informed\s+consent|discussed\s+with\s+the\s+patient)\b/i;
const COMPLICATION_PATTERNS = [
  /\b(?:complication|intraoperative complication|unexpected complication)[^.]{0,120}/gi,
  /\b(?:inadvertent|accidental)\s+(?:injury|laceration|transection|perforation)[^.]{0,80}/gi,
  /\b(?:vessel|nerve|tendon|artery|vein)\s+(?:was\s+)?(?:inadvertently|accidentally)\s+(?:injured|nicked|cut|lacerated|torn|transected)[^.]{0,60}/gi,
  /\b(?:implant|component|screw|plate)\s+(?:was\s+)?(?:malposition\w*|misalign\w*|broken|fractured|failed)[^.]{0,60}/gi,
  /\b(?:intraoperative fracture|periprosthetic fracture)[^.]{0,80}/gi,
  /\b(?:significant blood loss|excessive bleeding|hemorrhage|vascular injury|(?:expanding|large|significant|postoperative|developed\s+a)\s+hematoma)[^.]{0,80}/gi,
  /\b(?:wound breakdown|wound dehiscence|wound complication)[^.]{0,60}/gi,
  /\b(?:allergy|anaphylaxis|anaphylactic reaction)[^.]{0,60}/gi,
];

/** What went wrong in the text, as short phrases; denials ("without complication") are passed over. */
export function findComplications(text: string): string[] {
  const kept: string[] = [];
  for (const part of text.split(/(?<=[.!?])\s+|\n+/)) {
    if (NO_COMPLICATION.test(part)) continue;
    for (const pattern of COMPLICATION_PATTERNS) {
      for (const m of allMatches(pattern, part)) {
        const phrase = collapse(m[0]);
        if (phrase.length >= 16 && phrase.length <= 199 && !kept.includes(phrase)) kept.push(phrase);
      }
    }
  }
  return kept;
}

// An item runs on over lines that continue its sentence; a line that starts with a capital is the next item or prose.
const NUMBERED_STEP = /(?:^|\n)[ \t]*(?:step\s+)?(\d+)[.)]\s+(.+?)(?=(?:\n\s*(?:step\s+)?\d+[.)]\s)|\n\n|\n[ \t]*[-*•]?[ \t]*[A-Z]|$)/gis;
const stepKey = (text: string) => text.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

/**
 * The technique text: the procedure, technique and approach sections in
 * report order when they hold a description (a one-line "Procedure: <name>"
 * does not), else the whole report.
 */
function stepSource(sections: ReportSections, text: string): string {
  const parts = [sections.procedure, sections.approach, sections.technique].filter((p): p is string => !!p && p.trim().length > 0);
  const described = parts.filter((p) => stepSentences(p).some((x) => isStepSentence(x) && /\b(?:was|were|is|are|we|i)\b/i.test(x)) || allMatches(NUMBERED_STEP, p).length >= 3);
  if (described.length) return described.join('\n\n');
  // Otherwise the report's prose: labelled data lines and the post-op and implant sections are no technique.
  const skipped = new Set([sections.postop, sections.implants].flatMap((p) => (p ? p.split('\n').map((l) => l.trim()) : [])));
  return text
    .split('\n')
    .filter((line) => !LABELLED_LINE.test(line) && !skipped.has(line.trim()))
    .join('\n');
}

const LABELLED_LINE = /^\s*[#*_]*[A-Za-z][A-Za-z /()&#.-]{0,40}[*_]*\s*:/;

export function extractReportSteps(sections: ReportSections, text: string): ReportStep[] {
  const source = stepSource(sections, text);
  const numbered = allMatches(NUMBERED_STEP, source)
    .map((m) => ({ step_number: Number(m[1]), step_text: removeLeadIn(collapse(m[2])) }))
    .filter((s) => s.step_text.length > 10 && !TOURNIQUET.test(s.step_text) && !ANESTHESIA.test(s.step_text));

  let steps: { step_number: number; step_text: string }[];
  if (numbered.length >= 3 && numbered.filter((s) => hasActionVerb(s.step_text)).length >= Math.ceil(numbered.length / 2)) {
    steps = numbered;
  } else {
    const seen = new Set<string>();
    const sentences: string[] = [];
    for (const s of stepSentences(source)) {
      if (!isStepSentence(s)) continue;
      const key = stepKey(s);
      if (seen.has(key)) continue;
      seen.add(key);
      sentences.push(s);
    }
    steps = sentences.slice(0, 40).map((s, i) => ({ step_number: i + 1, step_text: removeLeadIn(s) }));
  }

  const out: ReportStep[] = steps.map((s) => ({ ...s, is_critical: isCriticalStep(s.step_text) ? 1 : 0 }));
  let last = out.length ? out[out.length - 1].step_number : 0;
  for (const c of findComplications(source)) out.push({ step_number: ++last, step_text: `Complication! ${c}`, is_critical: 1 });
  return out;
}
