/**
 * Patient identifiers out of an operative report before it is parsed, shown
 * or stored: the patient's name is harvested first, then identifier lines are
 * replaced whole, identifier patterns inside lines, and last every mention of
 * the harvested names.
 */
import { allMatches, escapeRegExp } from './text';

const LINE_RULES: readonly [RegExp, string][] = [
  [/^(?:patient\s+)?name\s*:.*$/gim, 'PATIENT NAME: [REDACTED]'],
  [/^(?:pt\.?\s+name|pt\.?\s*:)\s*.*$/gim, 'PATIENT NAME: [REDACTED]'],
  [/^(?:last\s+name|first\s+name|middle\s+(?:name|initial))\s*:.*$/gim, '[REDACTED]'],
  [/^(?:date\s+of\s+birth|d\.?o\.?b\.?|birth\s*(?:date)?|dob)\s*:.*$/gim, 'DATE OF BIRTH: [REDACTED]'],
  [
    /^(?:mrn|m\.?r\.?n\.?|medical\s+record\s+(?:number|no\.?|#)?|patient\s+(?:id|number|no\.?|#|acct)|record\s+(?:number|no\.?|#)|chart\s+(?:number|no\.?|#)|account\s+(?:number|no\.?|#)|encounter\s+(?:number|no\.?|#)|hospital\s+(?:number|no\.?|#)|fin\b|visit\s+(?:number|id))\s*:.*$/gim,
    'MRN: [REDACTED]',
  ],
  [/^(?:ssn|s\.?s\.?n\.?|social\s+security(?:\s+number)?)\s*:.*$/gim, 'SSN: [REDACTED]'],
  [/^(?:address|addr\.?|home\s+address|mailing\s+address|street(?:\s+address)?|(?:city|state|zip|zip\s+code|postal\s+code))\s*:.*$/gim, 'ADDRESS: [REDACTED]'],
  [/^(?:phone|tel\.?|telephone|cell(?:\s+phone)?|mobile|home\s+phone|work\s+phone|contact(?:\s+number)?|fax(?:\s+number)?)\s*:.*$/gim, 'PHONE: [REDACTED]'],
  [/^(?:email|e-mail|email\s+address)\s*:.*$/gim, 'EMAIL: [REDACTED]'],
  [
    /^(?:insurance|health\s+plan|payer|carrier|member\s+(?:id|number)|policy\s+(?:number|no\.?|#)|group\s+(?:number|no\.?|#)|plan\s+(?:id|number|no\.?|#)|guarantor(?:\s+name)?|subscriber(?:\s+id)?)\s*:.*$/gim,
    'INSURANCE: [REDACTED]',
  ],
  [/^(?:room|bed|location)\s*:.*$/gim, 'LOCATION: [REDACTED]'],
];

const INLINE_RULES: readonly [RegExp, string][] = [
  [/\b\d{3}[-\s]\d{2}[-\s]\d{4}\b/g, '[REDACTED-SSN]'],
  [/\(?\b\d{3}\)?[-.\s]\d{3}[-.\s]\d{4}\b/g, '[REDACTED-PHONE]'],
  [/\bD\.?O\.?B\.?\s*[:-]?\s*\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}\b/gi, 'DOB: [REDACTED]'],
  [/\bdate\s+of\s+birth\s*[:-]?\s*(?:\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}|\w+\s+\d{1,2},?\s+\d{4})\b/gi, 'date of birth: [REDACTED]'],
  [
    /\bborn\s+(?:on\s+)?(?:(?:January|February|March|April|May|June|July|August|September|October|November|December)\s+\d{1,2},?\s+\d{4}|\d{1,2}[/-]\d{1,2}[/-]\d{2,4})\b/gi,
    'born [REDACTED]',
  ],
  [/\b(?:MRN|MR#|M\.?R\.?N\.?)\s*[:\-#]?\s*#?[\w-]{3,15}\b/g, 'MRN: [REDACTED]'],
  [/\bMedical\s+Record(?:\s+(?:Number|No\.?|#))?\s*[:-]?\s*[\d-]{4,15}\b/gi, 'MRN: [REDACTED]'],
  [/\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b/g, '[REDACTED-EMAIL]'],
  [/\b[A-Z][a-z]+(?:\s+[A-Z]\.?)?(?:\s+[A-Z][a-z]+){1,2}(?=\s+is\s+(?:a|an)\s+\d{1,3}[\s-]*[Yy])/g, '[REDACTED]'],
];

const NAME_LINES = [/^(?:patient\s+)?name\s*:\s*(.+)$/im, /^pt\.?\s*(?:name)?\s*:\s*(.+)$/im, /^(?:patient)\s*:\s*([A-Z][a-z]+(?:\s+[A-Z][a-z]+)+).*$/im];
const NARRATIVE_NAME = /\b([A-Z][a-z]+(?:[-\s][A-Z][a-z']+){1,3})\s+is\s+(?:an?\s+)?\d{1,3}\s*[-\s]?(?:y\.?o\.?|yo|year|yr|y\b|Y\b)/g;

const capitalisedWords = (name: string, split: RegExp) => name.split(split).filter((w) => w.length > 2 && /^[A-Z]/.test(w));

/** The patient's names as the report writes them: from a name line, and from a "<Name> is a 64 year old" narrative. */
export function harvestPatientNames(text: string): string[] {
  const names: string[] = [];
  for (const pattern of NAME_LINES) {
    const value = pattern.exec(text)?.[1]?.trim().replace(/[,;]+$/, '');
    if (!value || value.length < 3 || value.startsWith('[')) continue;
    const comma = value.indexOf(',');
    if (comma >= 0) {
      const family = value.slice(0, comma).trim();
      const given = value.slice(comma + 1).trim().split(/\s+/)[0] ?? '';
      if (family.length > 1) names.push(family);
      if (given.length > 1) names.push(given);
      if (family.length > 1 && given.length > 1) names.push(`${given} ${family}`, `${family}, ${given}`, `${family} ${given}`);
    } else {
      names.push(value, ...capitalisedWords(value, /\s+/));
    }
    break;
  }
  for (const m of allMatches(NARRATIVE_NAME, text)) {
    const name = m[1].trim();
    names.push(name, ...capitalisedWords(name, /[-\s]+/));
  }
  return names;
}

export function redactPatientIdentifiers(text: string): string {
  const names = harvestPatientNames(text);
  let out = text;
  for (const [pattern, replacement] of LINE_RULES) out = out.replace(pattern, replacement);
  for (const [pattern, replacement] of INLINE_RULES) out = out.replace(pattern, replacement);
  const unique = [...new Set(names.filter((n) => n.length >= 3))].sort((a, b) => b.length - a.length);
  for (const name of unique) {
    let pattern: RegExp;
    try {
      pattern = new RegExp(`\\b${escapeRegExp(name)}\\b`, 'gi');
    } catch {
      continue;
    }
    out = out.replace(pattern, '[REDACTED]');
  }
  return out;
}
