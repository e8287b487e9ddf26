// Every person and identifier out of report text: labelled lines, titles,
// credentials, relatives, narratives and the tagger, propagated in capitalised
// form only; eponyms, facilities, months and modal verbs stay.
import { describe, expect, it } from 'vitest';
import { applyRedactions, findPatientIdentifiers, redactPatientIdentifiers } from './redact';

const redact = (text: string) => redactPatientIdentifiers(text);

describe('labelled lines', () => {
  it.each([
    ['Patient Name: Doe, Jane', 'Patient Name: [REDACTED]'],
    ['Patient Name.........: Brandvold, Maren T.', 'Patient Name.........: [REDACTED] [REDACTED].'],
    ['   Pt: Okafor-Lindh, Brisa', '   Pt: [REDACTED]'],
    ['Surgeon: Dr. Anselm Wójcik   Assistant: Tamsin Kearle, RN', 'Surgeon: Dr. [REDACTED]   Assistant: [REDACTED], RN'],
    ['Anesthesiologist: Ruaridh Penhallow, MD', 'Anesthesiologist: [REDACTED], MD'],
    ['Anesthesia: General endotracheal anesthesia', 'Anesthesia: General endotracheal anesthesia'],
    ['Circulator: Rhiannon Galbraith; Scrub: Desmond Achterberg', 'Circulator: [REDACTED]; Scrub: [REDACTED]'],
    ['Emergency contact: son, Fitzgerald Abernethy', 'Emergency contact: son, [REDACTED]'],
    ['PCP: Dr. Emeric Taillefer', 'PCP: Dr. [REDACTED]'],
    ['REFERRING PHYSICIAN: WENDELINE SATO, DO', 'REFERRING PHYSICIAN: [REDACTED], DO'],
    ['| Patient | Pemberton-Vaux, Isolde |', '| Patient | [REDACTED] |'],
    ['Assistant: None', 'Assistant: None'],
    ['Surgeon:\nDr. Caspian Throckley', 'Surgeon:\nDr. [REDACTED]'],
    ['DOB: 01/02/1950', 'DOB: [REDACTED-DATE]'],
    ['MRN..........: 004417829', 'MRN..........: [REDACTED-ID]'],
    ['MRN: 55-201-774     FIN: 990031457', 'MRN: [REDACTED-ID]     FIN: [REDACTED-ID]'],
    ['Acct #: 88 1204 5531', 'Acct #: [REDACTED-ID]'],
    ['Address: 88 Willowmere Lane, Apt 3C', 'Address: [REDACTED-ADDRESS]'],
    ['Email: jane@example.test', 'Email: [REDACTED-EMAIL]'],
    ['Age: 93', 'Age: [REDACTED-AGE]'],
    ['Age: 75', 'Age: 75'],
  ])('%s', async (line, expected) => {
    expect(await redact(line)).toBe(expected);
  });
});

// Every kind of identifier, labelled and inside a sentence: none of the
// listed strings may be left in the redacted text.
const MUST_GO: [string, string, string[]][] = [
  ['name line', 'Name: Doe, Jane\nJane Doe tolerated it; Doe, Jane and Jane were told.', ['Doe', 'Jane']],
  ['patient name line, first last', 'Patient Name: Tobiah Wrenfield\nWrenfield agreed.', ['Tobiah', 'Wrenfield']],
  ['pt line', 'Pt.: Quillon Ashdown-Mere\nAshdown and Mere and Ashdown-Mere.', ['Quillon', 'Ashdown', 'Mere']],
  ['first/last/middle lines', 'Last Name: Fenwright\nFirst Name: Odalys\nMiddle Initial: Q', ['Fenwright', 'Odalys']],
  ['narrative age lead-in', 'Johanna Brisk is a 64 year old woman. Brisk consented; Johanna agreed.', ['Johanna', 'Brisk']],
  ['dob line', 'DOB: 01/02/1950', ['01/02/1950']],
  ['date of birth line, month name', 'Date of Birth: March 3, 1950', ['March 3, 1950', '1950']],
  ['dob inline', 'The patient (DOB 1/2/50) was identified.', ['1/2/50']],
  ['date of birth inline', 'Identified by name and date of birth 04-11-1961.', ['04-11-1961']],
  ['born inline', 'She was born on February 9, 1947 in town.', ['February 9, 1947']],
  ['mrn line', 'MRN: A4471-209', ['4471', '209']],
  ['medical record line', 'Medical Record Number: 0044-1782', ['0044-1782']],
  ['mrn inline', 'Checked wristband, MR# 5521984, and consent.', ['5521984']],
  ['medical record inline', 'medical record 7734-2210 reviewed', ['7734-2210']],
  ['account/encounter/fin lines', 'Account Number: 88120455\nEncounter #: 3300124\nFIN: 99100231\nVisit ID: 7713', ['88120455', '3300124', '99100231', '7713']],
  ['ssn line and inline', 'SSN: 123-45-6789\nSocial security number 987-65-4321 on file.', ['123-45-6789', '987-65-4321']],
  ['ssn written with blanks', 'Social security 123 45 6789 on file; SS# 321 54 9876.', ['123 45 6789', '321 54 9876']],
  ['address lines', 'Address: 14 Larkspur Way\nCity: Port Selwyn\nState: OR\nZip: 97401', ['Larkspur', 'Port Selwyn', '97401']],
  ['street address inline', 'Lives alone at 2210 Old Mill Road, Fernbridge, OR 97331.', ['2210 Old Mill', 'Fernbridge', '97331']],
  ['phone line and inline', 'Phone: (503) 555-0142\nCell: 503-555-0188\nCall 503.555.0123 with questions.', ['555-0142', '555-0188', '555.0123']],
  ['fax and contact number', 'Fax: 503 555 0177\nContact number: +1 503 555 0166', ['555 0177', '555 0166']],
  ['email line and inline', 'Email: q.ashdown@example.test\nor write to jane.doe@mail.example.org today', ['ashdown@', 'jane.doe@']],
  ['insurance lines', 'Insurance: Cascadia Mutual PPO\nMember ID: XGH44120987\nPolicy #: 55-1204\nGroup Number: 88170\nGuarantor: Ormond Fenwright\nSubscriber ID: 4471XP', ['44120987', '55-1204', '88170', 'Ormond', 'Fenwright', '4471XP']],
  ['room and bed', 'Room: 4127\nBed: 2B', ['4127', '2B']],
  ['age over 89', 'A 94-year-old man; age: 101.', ['94', '101']],
  ['staff and relatives', 'Surgeon: Dr. Anselm Wójcik\nAssistant: Tamsin Kearle, RN\nHis daughter Solveig Brisk drove him.', ['Anselm', 'Wójcik', 'Tamsin', 'Kearle', 'Solveig']],
  ['title in the narrative', 'Mrs. Åkesson-Lindqvist was brought in; Lindqvist was positioned supine.', ['Åkesson', 'Lindqvist']],
];
describe('identifiers that must not survive', () => {
  it.each(MUST_GO)('%s', async (_, text, gone) => {
    const out = await redact(text);
    expect(gone.filter((g) => out.includes(g)), out).toEqual([]);
  });
});

describe('names in the narrative', () => {
  it.each([
    ['Mr. Halvard Quenneville is a 67-year-old man. Halvard agreed; QUENNEVILLE signed.', 'Mr. [REDACTED] is a 67-year-old man. [REDACTED] agreed; [REDACTED] signed.'],
    ['Leonie Farrant, PA-C, assisted. Farrant closed.', '[REDACTED], PA-C, assisted. [REDACTED] closed.'],
    ['He came with his daughter Solveig and his wife, Ingrid Quenneville.', 'He came with his daughter [REDACTED] and his wife, [REDACTED].'],
    ['Her partner, Benoît Leclercq-Dufresne, waited. Dufresne was told.', 'Her partner, [REDACTED], waited. [REDACTED] was told.'],
    ['Spinal anesthesia was given by Dr. Dörte Nøstvik-Schäfer.', 'Spinal anesthesia was given by Dr. [REDACTED].'],
    ['Brought in as Trauma Juliet 4471.', 'Brought in as [REDACTED].'],
    // A name the tagger reads together with a word that is no name.
    ['Consent was signed by Patient Maria Brekke.', 'Consent was signed by Patient [REDACTED].'],
    ['Right Knee John Brekke was consented.', 'Right Knee [REDACTED] was consented.'],
    // A surname written before a first name found elsewhere.
    ['We discussed the plan with Quenneville, Ingrid at length.', 'We discussed the plan with [REDACTED], [REDACTED] at length.'],
    ['Knee, Ingrid Quenneville and Henry, Ingrid waited.', 'Knee, [REDACTED] and Henry, [REDACTED] waited.'],
  ])('%s', async (text, expected) => {
    expect(await redact(text)).toBe(expected);
  });
});

describe('words that only look like names stay', () => {
  it.each([
    // A first name that is a common word goes in the full name only.
    ['Will Thackeray is a 61-year-old man who may benefit. Mr. Thackeray will call in May.', '[REDACTED] is a 61-year-old man who may benefit. Mr. [REDACTED] will call in May.'],
    ['Patient: April Strathcarron\nSurgery in April; Strathcarron agreed.', 'Patient: [REDACTED]\nSurgery in April; [REDACTED] agreed.'],
    ['Assistant: Grant Ellery, PA-C\nGrant assisted with closure.', 'Assistant: [REDACTED], PA-C\nGrant assisted with closure.'],
    ['Patient: Mark Ray\nThe first ray was assessed; X-Ray and X-ray were taken. Mark the skin.', 'Patient: [REDACTED]\nThe first ray was assessed; X-Ray and X-ray were taken. Mark the skin.'],
    ['A modified Henry approach and a Smith-Robinson approach, Allgöwer–Donati sutures and a Thompson stem.', 'A modified Henry approach and a Smith-Robinson approach, Allgöwer–Donati sutures and a Thompson stem.'],
    ['ST. BRIGID REGIONAL MEDICAL CENTER, Department of Orthopaedic Surgery.', 'ST. BRIGID REGIONAL MEDICAL CENTER, Department of Orthopaedic Surgery.'],
    ['Seen in 2024 at 14:30; a 75-year-old man, 2-0 Vicryl, 4/5 strength, 10-14 days.', 'Seen in 2024 at 14:30; a 75-year-old man, 2-0 Vicryl, 4/5 strength, 10-14 days.'],
  ])('%s', async (text, expected) => {
    expect(await redact(text)).toBe(expected);
  });
});

describe('dates, ages and numbers', () => {
  it.each([
    ['on 04/17/2025 and 6/2/25', 'on [REDACTED-DATE] and [REDACTED-DATE]'],
    ['ISO 2025-05-06T08:30 here', 'ISO [REDACTED-DATE] here'],
    ['seen March 3, 2025, 12 June 2025, the 3rd of February, 2025 and Oct. 9', 'seen [REDACTED-DATE], [REDACTED-DATE], the [REDACTED-DATE] and [REDACTED-DATE]'],
    ['a 93-year-old woman and a 101 yo man', 'a [REDACTED-AGE]-year-old woman and a [REDACTED-AGE] yo man'],
    ['Called (503) 555-0142 or 503.555.0199 x12', 'Called [REDACTED-PHONE] or [REDACTED-PHONE]'],
    ['SSN 123-45-6789 and encounter # E 4417 2201 and FIN 7730019', 'SSN [REDACTED-ID] and encounter # [REDACTED-ID] and FIN [REDACTED-ID]'],
    ['lives at 1400 Harrowgate Avenue, Port Selwyn, OR 97401 now', 'lives at [REDACTED-ADDRESS] now'],
    ['The final femoral component size 5 fits.', 'The final femoral component size 5 fits.'],
  ])('%s', async (text, expected) => {
    expect(await redact(text)).toBe(expected);
  });
});

describe('spans and placeholders', () => {
  it('runs again over its own output without change', async () => {
    const once = await redact('Patient: Zoë Åkesson-Lindqvist\nDOB: 19/08/1972\nZoë is a 52-year-old woman.');
    expect(once).toBe('Patient: [REDACTED]\nDOB: [REDACTED-DATE]\n[REDACTED] is a 52-year-old woman.');
    expect(await redact(once)).toBe(once);
  });

  it('spans cover the original text and write the same result', async () => {
    const text = 'Surgeon: Dr. Ambrose Kittredge\nKittredge closed on 05/21/2025.';
    const spans = await findPatientIdentifiers(text);
    expect(spans.map((s) => [text.slice(s.start, s.end), s.kind])).toEqual([
      ['Ambrose Kittredge', 'name'],
      ['Kittredge', 'name'],
      ['05/21/2025', 'date'],
    ]);
    expect(applyRedactions(text, spans)).toBe(await redact(text));
  });

  it('a text without identifiers comes back unchanged', async () => {
    const text = 'PROCEDURE: A 10 cm incision was made. The 3.5 mm screw was placed at 12:30.\nPOST-OP: WBAT.';
    expect(await redact(text)).toBe(text);
  });
});
