// Reading a report as surgeons write it: denials in the sentence they are
// written in, section headers in their common forms, the surgeon's name as
// written, the implant list's own rules, and fields that never carry a person.
import { describe, expect, it } from 'vitest';
import { detectSurgeon } from './identify';
import { parseOperativeReport } from './parse';
import { detectTourniquet, equipmentSentence, postopPlan } from './setupFields';
import { normalizeReportText, splitReportSections } from './text';

describe('denials per sentence', () => {
  it.each([
    ['No DVT prophylaxis.', 'DVT', 'None'],
    ['No chemoprophylaxis. Follow up in 2 weeks.', 'DVT', 'None'],
    ['Aspirin 81 mg daily for 4 weeks.', 'DVT', 'Aspirin 81 mg daily for 4 weeks'],
    ['No brace. Follow up in 2 weeks.', 'brace', 'None'],
    ['Hinged knee brace locked in extension.', 'brace', 'Hinged knee brace locked in extension'],
    ['Non-weight bearing for 6 weeks in a splint.', 'brace', 'splint'],
    ['Follow up in 10-14 days.', 'followup', '10-14 days'],
    ['Heel weight bearing in a post-op shoe.', 'weightbearing', 'Heel weightbearing'],
  ])('%s → %s', (text, key, value) => {
    expect(postopPlan(normalizeReportText(text), normalizeReportText(text))[key]).toBe(value);
  });

  it.each([
    ['No leg holder was used. Knee arthroscopy was performed.', ''],
    ['The leg was placed in a leg holder.', 'Leg holder used.'],
    ['A traction table was not used; a bump was placed.', 'Bump used.'],
  ])('equipment in %s', (text, sentence) => {
    expect(equipmentSentence(text)).toBe(sentence);
  });

  it.each([
    ['No traction table was used. The patient was supine.', 'Supine'],
    ['The patient was placed on a traction table.', 'Traction Table'],
  ])('position in %s', (text, position) => {
    expect(parseOperativeReport(text).selected_position).toBe(position);
  });

  it.each([
    ['A thigh tourniquet was inflated for the graft harvest only.', true, null],
    ['The upper arm tourniquet was inflated on the left only.', true, null],
    ['A nonsterile tourniquet was applied.', true, null],
    ['A sterile tourniquet was applied.', true, 'sterile'],
    ['No tourniquet was used.', false, null],
  ])('%s', (text, used, sterile) => {
    expect(detectTourniquet(text)).toEqual({ tourniquet: used, tourniquet_sterile: sterile });
  });
});

describe('section headers', () => {
  it.each([
    ['TECHNIQUE\nThe joint was exposed.', 'procedure', 'The joint was exposed.'],
    ['Procedure -- The joint was exposed.', 'procedure', 'The joint was exposed.'],
    ['Procedure(s):\nRight knee arthroscopy', 'procedure', 'Right knee arthroscopy'],
    ['**Post-op:** WBAT', 'postop', 'WBAT'],
    ['Postoperative Diagnosis: arthritis\nPlan: WBAT', 'postop', 'WBAT'],
    ['Post-op dx: arthritis', 'postop', undefined],
    ['Post-op: WBAT.\nFollow-up: 2 weeks.', 'postop', 'WBAT.\n2 weeks.'],
    ['Position was confirmed on fluoroscopy.', 'positioning', undefined],
  ])('%s', (text, kind, body) => {
    const s = splitReportSections(normalizeReportText(text)) as unknown as Record<string, string | undefined>;
    expect(s[kind]?.replace(/^\s+|\s+$/g, '')).toBe(body);
  });
});

describe('the surgeon as written', () => {
  it.each([
    ['Surgeon: Dr. Anselm Wójcik   Assistant: Tamsin Kearle, RN', 'Dr. Anselm Wójcik'],
    ['Surgeon: Dr. Wójcik in the main room', 'Dr. Wójcik'],
    ['SURGEON: Dr. JORUNN EKWUEME', 'Dr. Jorunn Ekwueme'],
    ['Assistant Surgeon: Dr. Roe', ''],
    ['Surgeon: Jane Doe, MD', 'Dr. Jane Doe'],
    ['| Surgeon | Dr. Caspian Throckley |', 'Dr. Caspian Throckley'],
  ])('%s', (text, surgeon) => {
    expect(detectSurgeon(normalizeReportText(text))).toBe(surgeon);
  });
});

describe('implant lists', () => {
  const implants = (text: string) => parseOperativeReport(text).implants.map((i) => [i.implant_name, i.size, i.quantity]);
  it.each([
    ['Implants: None.\nThe screw was removed.', []],
    ['Implants:\n5.0 mm cannulated screw x2\n\nThe plate was reviewed.', [['cannulated screw', '5.0 mm', 2]]],
    ['Implants:\nSuture anchor x2\n\nPortals closed with nylon.', [['Suture anchor', '', 2]]],
    ['Implants:\n2.7 locking screw x4', [['2.7 locking screw', '', 4]]],
    ['Implants: three-peg glenoid component', [['three-peg glenoid component', '', 1]]],
    ['| Implant | Size | Qty |\n|---|---|---|\n| Locking plate | 7-hole | 1 |\n| Cortical screw | 3.5 mm | 6 |', [['Locking plate', '7-hole', 1], ['Cortical screw', '3.5 mm', 6]]],
    ['The fracture was provisionally held with a K-wire. A 3.5 mm lag screw was placed.', [['3.5 mm lag screw', '3.5 mm', 1]]],
  ])('%s', (text, expected) => {
    expect(implants(text)).toEqual(expected);
  });

  it('an addendum corrects the size it names', () => {
    const text = 'Implants: polyethylene insert 9 mm\n\nADDENDUM: The insert placed was 10 mm.';
    expect(implants(text)).toEqual([['polyethylene insert', '10 mm', 1]]);
  });
});

describe('fields without a person', () => {
  it.each([
    ['Anesthesia: Dr. [REDACTED]\nSpinal anesthesia was administered.', 'Anesthesia: Spinal anesthesia'],
    ['Anesthesia: General LMA.', 'Anesthesia: General LMA'],
  ])('anesthesia of %s', (text, setup) => {
    expect(parseOperativeReport(text).setup).toBe(setup);
  });

  it('an indication drops the "Ms. <Surname> is a" lead-in', () => {
    expect(parseOperativeReport('INDICATIONS: Ms. [REDACTED] is a 44-year-old woman with a bimalleolar ankle fracture.').indications).toBe('a bimalleolar ankle fracture.');
  });
});
