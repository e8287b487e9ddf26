// The report reader's set-up side on small reports: normalisation, sections,
// position, tourniquet, anesthesia, equipment, draping, sutures, notes and
// the post-op plan, and the whole reader on one structured report.
import { describe, expect, it } from 'vitest';
import { STANDARD_POSITIONS } from '../../procedures/positioning/positions';
import { isEmptyParse, parseOperativeReport } from './parse';
import { detectAnesthesia, detectPosition, detectTourniquet, equipmentSentence, postopPlan, REPORT_POSITIONS } from './setupFields';
import { dedupeContained, normalizeReportText, readNumberedList, splitReportSections, splitSentences } from './text';

describe('normalisation', () => {
  it.each([
    ['line endings', 'a\r\nb\rc', 'a\nb\nc'],
    ['runs of blanks and tabs', 'a \t  b', 'a b'],
    ['blanks around line breaks', 'a \n b', 'a\nb'],
    ['three or more empty lines', 'a\n\n\n\nb', 'a\n\nb'],
    ['bullets and ° dropped, dashes as "-", × as "x"', '• NWB × 2 weeks — flexed 90°', 'NWB x 2 weeks - flexed 90'],
    ['letters of every script kept', 'Dr. Wójcik, Allgöwer–Donati', 'Dr. Wójcik, Allgöwer-Donati'],
    ['trimmed', '  \n text \n ', 'text'],
  ])('%s', (_name, input, expected) => {
    expect(normalizeReportText(input)).toBe(expected);
  });
});

describe('sections', () => {
  it('splits at header lines, keeps the preamble and counts kinds', () => {
    const s = splitReportSections('Dictated note\nPOSITIONING: supine\non the table\nDRAPING: usual\nCOMPLICATIONS: none');
    expect(s._preamble).toBe('Dictated note');
    expect(s.positioning).toBe('supine\non the table');
    expect(s.draping).toBe('usual');
    expect(s.complications).toBe('none');
    expect(s._headerCount).toBe(3);
  });

  it('a later header of the same kind replaces the earlier section', () => {
    const s = splitReportSections('POSITIONING: supine\nDRAPING: usual\nPosition: beach chair');
    expect(s.positioning).toBe('beach chair');
    expect(s._headerCount).toBe(2);
  });

  it('a report without headers scores 0 and is read whole', () => {
    const r = parseOperativeReport('The patient was positioned supine on the table. The knee was exposed through a midline incision and the joint was irrigated.');
    expect(r.structureScore).toBe(0);
    expect(r.selected_position).toBe('Supine');
    expect(r.steps.length).toBeGreaterThan(0);
  });

  it('sentences, numbered lists and containment dedupe', () => {
    expect(splitSentences('Short one. This sentence is long enough! And so is this one here')).toEqual([
      'This sentence is long enough!',
      'And so is this one here',
    ]);
    expect(readNumberedList('x:\n1. First\n\n(2) Second\nThird\n3. no', 3)).toEqual(['First', 'Second']);
    expect(readNumberedList('\n1. First\n2) Second\nThird', 0)).toEqual(['First', 'Second']);
    const merged: string[] = [];
    expect(dedupeContained(['Tray', 'tibial tray size 5', 'Cup'], (x) => x, (k, d) => merged.push(`${d}>${k}`))).toEqual(['tibial tray size 5', 'Cup']);
    expect(merged).toEqual(['Tray>tibial tray size 5']);
  });
});

describe('positions', () => {
  it('every proposed position is one of the positioning tab’s standard positions', () => {
    expect([...REPORT_POSITIONS].sort()).toEqual([...STANDARD_POSITIONS].sort());
  });

  it.each([
    ['Knee arthroscopy was performed using a leg holder.', 'Knee Arthroscopy — With Leg Holder'],
    ['Knee arthroscopy without a leg holder.', 'Knee Arthroscopy — Without Leg Holder'],
    ['Placed in the beach-chair position.', 'Beach Chair'],
    ['Placed in the right lateral decubitus position.', 'Lateral Decubitus'],
    ['Positioned left lateral on a bean bag.', 'Lateral Decubitus'],
    ['Right lateral femoral condyle lesion, semi-lateral position.', 'Lazy Lateral'],
    ['Placed on the fracture table.', 'Traction Table'],
    ['Placed prone on chest rolls.', 'Prone'],
    ['Supine with a bump under the hip.', 'Supine With Bump'],
    ['A bolster was placed and the patient lay supine.', 'Supine With Bump'],
    ['Placed supine.', 'Supine'],
    ['Dorsal decubitus.', 'Supine'],
    ['No position named.', ''],
  ])('%s', (text, position) => {
    expect(detectPosition(text)).toBe(position);
  });
});

describe('tourniquet', () => {
  it.each([
    ['A pneumatic tourniquet was applied and inflated to 300 mmHg.', true, null],
    ['Tourniquet was not used. A thigh tourniquet was on the table.', false, null],
    ['The procedure was done without a tourniquet.', false, null],
    ['Tourniquet pressure set at 250.', true, null],
    ['A sterile tourniquet was placed.', true, 'sterile'],
    ['A non-sterile tourniquet was placed.', true, null],
    ['The tourniquet was applied sterile to the upper arm.', true, 'sterile'],
    ['Nothing about it.', false, null],
  ])('%s', (text, used, sterile) => {
    expect(detectTourniquet(text)).toEqual({ tourniquet: used, tourniquet_sterile: sterile });
  });
});

describe('anesthesia', () => {
  it.each([
    ['Anesthesia: General LMA.\nOther', 'Anesthesia: General LMA'],
    ['ANESTHESIA:  spinal; with sedation', 'Anesthesia: spinal'],
    ['Under general endotracheal anesthesia the patient...', 'Anesthesia: general endotracheal anesthesia'],
    ['A spinal was administered by the team.', 'Anesthesia: spinal'],
    ['An adductor canal block was given.', 'Anesthesia: adductor canal block'],
    ['Performed under MAC.', 'Anesthesia: MAC'],
    ['Under TIVA.', 'Anesthesia: TIVA'],
    ['No mention.', ''],
  ])('%s', (text, expected) => {
    expect(detectAnesthesia(text)).toBe(expected);
  });
});

describe('equipment', () => {
  it('names every phrase found, in table order, including a phrase inside another', () => {
    expect(equipmentSentence('A well leg holder and a leg holder; an axillary roll and a gel roll.')).toBe('Leg holder, Axillary roll, Well leg holder, Gel roll used.');
    expect(equipmentSentence('Nothing here.')).toBe('');
  });
});

describe('post-op plan', () => {
  it.each([
    ['NWB x 2 weeks', { weightbearing: 'Non-weightbearing × 2 weeks' }],
    ['WBAT with walker', { weightbearing: 'Weight bearing as tolerated' }],
    ['Toe-touch weight bearing', { weightbearing: 'Partial weightbearing' }],
    ['Foot-flat on crutches', { weightbearing: 'Protected weightbearing' }],
    ['Ambulate with walker POD 0', { weightbearing: 'Weight bearing as tolerated' }],
    ['Aspirin 81 mg twice daily for 4 weeks', { DVT: 'Aspirin 81 mg twice daily for 4 weeks' }],
    ['Lovenox 40 mg daily', { DVT: 'Lovenox 40 mg daily' }],
    ['Follow up in 2 weeks. Return to clinic in 6 weeks', { followup: '2 weeks, 6 weeks' }],
    ['Physical therapy to begin tomorrow', { PT: 'Physical therapy to begin tomorrow' }],
    ['Suture removal at 14 days', { 'Wound Care': 'Suture removal at 14 days' }],
    ['Prescribed oxycodone 5 mg as needed for pain', { Medications: 'oxycodone 5 mg as needed for pain' }],
    ['Dressing of xeroform, gauze and ace wrap. Cryotherapy as tolerated', { Dressings: 'xeroform, gauze and ace wrap; Cryotherapy as tolerated' }],
  ])('%s', (text, expected) => {
    expect(postopPlan(text, text)).toEqual(expected);
  });

  it('the brace is looked for in the whole report when the post-op text has none', () => {
    expect(postopPlan('WBAT', 'She was placed in a hinged knee brace locked in extension.').brace).toBe('placed in a hinged knee brace locked in extension');
  });

  it('a report that writes × reads like the letter x form, so both give the duration', () => {
    expect(parseOperativeReport('POST-OP: NWB × 2 weeks').postop.weightbearing).toBe('Non-weightbearing × 2 weeks');
    expect(parseOperativeReport('POST-OP: NWB x 2 weeks').postop.weightbearing).toBe('Non-weightbearing × 2 weeks');
  });
});

const STRUCTURED = `Surgeon: Dr. Alan Roe
Preoperative diagnosis: Right knee osteoarthritis
Procedure: Right total knee arthroplasty. Patient tolerated well.
Anesthesia: General LMA.

PATIENT POSITIONING: Patient was placed in the supine position on a standard operating table. A pneumatic tourniquet was applied to the proximal thigh.

DRAPING: The extremity was prepped with ChloraPrep and draped in a standard sterile fashion with an Ioban drape.

PROCEDURE: A standard medial parapatellar approach was used. The tibial plateau was prepared with the guide. The components were cemented into place.

IMPLANTS: Stryker Triathlon PS tibial tray size 5, femoral component size D, tibial insert 10mm.

CLOSURE: The arthrotomy was closed with 1 Vicryl. The skin was approximated with 3-0 Monocryl in a subcuticular fashion.

Note: Dr. Roe prefers music during the case and always requires a size 8 glove.

POST-OP: WBAT. Aspirin 325mg daily x 6 weeks. Follow up in 2 weeks.`;

describe('a structured report', () => {
  const r = parseOperativeReport(STRUCTURED);

  it('fills the set-up fields from their sections', () => {
    expect(r.selected_position).toBe('Supine');
    expect([r.tourniquet, r.tourniquet_sterile]).toEqual([true, null]);
    expect(r.setup).toBe('Patient was placed in the supine position on a standard operating table. Anesthesia: General LMA');
    expect(r.draping).toBe('The extremity was prepped with ChloraPrep and draped in a standard sterile fashion with an Ioban drape.');
    expect(r.suture_preference).toBe('1 Vicryl; 3-0 Monocryl in a subcuticular fashion');
    // "Dr." ends a sentence for this split, so the note starts at the name.
    expect(r.general_notes).toBe('Roe prefers music during the case and always requires a size 8 glove.');
    expect(r.postop).toEqual({ weightbearing: 'Weight bearing as tolerated', DVT: 'Aspirin 325mg daily x 6 weeks', followup: '2 weeks' });
    expect(r.structureScore).toBe(6);
  });

  it('finds the steps, implants and the case', () => {
    expect(r.steps.map((s) => s.step_text)).toEqual([
      'A standard medial parapatellar approach was used.',
      'The tibial plateau was prepared with the guide.',
      'The components were cemented into place.',
    ]);
    expect(r.implants.map((i) => [i.implant_name, i.size])).toEqual([
      ['Stryker Triathlon PS tibial tray', 'size 5'],
      ['femoral component', 'size D'],
      ['tibial insert', '10mm'],
    ]);
    expect([r.detectedSurgeon, r.detectedProcedures, r.diagnoses.primary]).toEqual(['Dr. Alan Roe', ['Right total knee arthroplasty'], 'Right knee osteoarthritis']);
    expect(isEmptyParse(r)).toBe(false);
  });

  it('a text with nothing to take is empty', () => {
    expect(isEmptyParse(parseOperativeReport('Hello there, this is not a report at all.'))).toBe(true);
  });
});
