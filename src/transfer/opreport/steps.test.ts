// Steps and implants of small reports: the trusted numbered technique, the
// narrative filter, critical flags, complications, implant sources, sizes,
// quantities and the merge of one implant found twice.
import { describe, expect, it } from 'vitest';
import { extractReportImplants, quantityIn } from './implants';
import { extractReportSteps, findComplications, isCriticalStep, isStepSentence, removeLeadIn } from './steps';
import { normalizeReportText, splitReportSections } from './text';

const stepsOf = (report: string) => {
  const text = normalizeReportText(report);
  return extractReportSteps(splitReportSections(text), text);
};
const implantsOf = (report: string) => {
  const text = normalizeReportText(report);
  return extractReportImplants(text, splitReportSections(text)).map((i) => [i.implant_name, i.size, i.quantity]);
};

describe('numbered steps', () => {
  it('three numbered actions keep their numbers and texts', () => {
    const steps = stepsOf('PROCEDURE:\n1. A midline incision was made.\n2. The joint was exposed.\n4. The components were cemented.');
    expect(steps.map((s) => [s.step_number, s.step_text])).toEqual([
      [1, 'A midline incision was made.'],
      [2, 'The joint was exposed.'],
      [4, 'The components were cemented.'],
    ]);
  });

  it('with only two numbered lines the narrative path is taken', () => {
    const steps = stepsOf('PROCEDURE:\n1. A midline incision was made.\n2. The joint was exposed.');
    expect(steps.map((s) => [s.step_number, s.step_text])).toEqual([
      [1, 'A midline incision was made.'],
      [2, 'The joint was exposed.'],
    ]);
  });

  it('numbered lines about the tourniquet or anesthesia are left out', () => {
    const steps = stepsOf(
      'PROCEDURE:\n1. The tourniquet was inflated to 300.\n2. A midline incision was made.\n3. The patella was everted.\n4. The tibia was cut.\n5. Anesthesia was reversed.',
    );
    expect(steps.map((s) => s.step_number)).toEqual([2, 3, 4]);
  });
});

describe('narrative steps', () => {
  it.each([
    ['The tourniquet was inflated and the incision made.', false],
    ['A time-out was performed and the incision was made.', false],
    ['Informed consent was obtained from the patient.', false],
    ['The patient was taken to the recovery room in stable condition.', false],
    ['The patient was placed in the supine position on the table.', false],
    ['The leg was draped in the usual sterile fashion.', false],
    ['Sponge and needle counts were correct at the end.', false],
    ['CLOSURE AND DRESSING', false],
    ['Short one made.', false],
    ['The femoral canal was reamed to 12 mm.', true],
    ['The surrounding soft tissue looked healthy.', false],
  ])('%s -> %s', (sentence, passes) => {
    expect(isStepSentence(sentence)).toBe(passes);
  });

  it('cuts clauses that are each an action, drops repeats and lead-ins', () => {
    const steps = stepsOf(
      'We then made a longitudinal incision over the knee; the retinaculum was incised along the tendon. Next, the joint was irrigated copiously. The joint was irrigated copiously! Dr. Roe checked the alignment of the limb.',
    );
    expect(steps.map((s) => s.step_text)).toEqual([
      'Made a longitudinal incision over the knee',
      'The retinaculum was incised along the tendon.',
      'The joint was irrigated copiously.',
      'Dr. Roe checked the alignment of the limb.',
    ]);
  });

  it('a lead-in stays when too little would remain', () => {
    expect(removeLeadIn('We then closed it.')).toBe('We then closed it.');
    expect(removeLeadIn('At this point, the wound was closed in layers.')).toBe('The wound was closed in layers.');
  });
});

describe('critical steps and complications', () => {
  it.each([
    ['The peroneal nerve was identified and protected.', true],
    ['Fluoroscopy confirmed the position of the screw.', true],
    ['Fluoroscopic images showed the prosthesis seated.', true],
    ['Fluoroscopy was brought in.', false],
    ['The wound was irrigated.', false],
  ])('%s -> %s', (text, critical) => {
    expect(isCriticalStep(text)).toBe(critical);
  });

  it('a sentence naming the peroneal nerve becomes a critical step', () => {
    expect(stepsOf('PROCEDURE: The common peroneal nerve was identified and retracted posteriorly.')).toEqual([
      { step_number: 1, step_text: 'The common peroneal nerve was identified and retracted posteriorly.', is_critical: 1 },
    ]);
  });

  it('denials give nothing; an inadvertent laceration becomes a last critical step', () => {
    expect(findComplications('The procedure was completed without complication. No injury occurred.')).toEqual([]);
    const steps = stepsOf('PROCEDURE: The canal was reamed to 12 mm. There was an inadvertent laceration of a small vessel, controlled with cautery.');
    expect(steps.at(-1)).toEqual({
      step_number: 2,
      step_text: 'Complication! inadvertent laceration of a small vessel, controlled with cautery',
      is_critical: 1,
    });
  });
});

describe('implants', () => {
  it('an implants section of three lines gives three implants; lot and reference numbers do not reach the names', () => {
    expect(
      implantsOf('IMPLANTS:\nFemoral component size 5 Lot# AB12345\nTibial baseplate size 4 REF 5521-0400\nPatellar button 35 mm\nCLOSURE: staples'),
    ).toEqual([
      ['Femoral component', 'size 5', 1],
      ['Tibial baseplate', 'size 4', 1],
      ['Patellar button', '35 mm', 1],
    ]);
  });

  it('a maker followed by a trial component is passed over', () => {
    expect(implantsOf('The Zimmer trial femur was placed and removed.')).toEqual([]);
  });

  it('the same tray from the list and from the term search ends as one entry', () => {
    expect(implantsOf('IMPLANTS: Tibial Tray size 3\nCLOSURE: The capsule was closed over the tibial tray.')).toEqual([['Tibial Tray', 'size 3', 1]]);
  });

  it('a gracilis autograft with sizes written nearby', () => {
    expect(implantsOf('A gracilis autograft was harvested and sized to 8 mm and 9 mm.')).toEqual([['gracilis Autograft, 8 mm × 9 mm', '8 mm × 9 mm', 1]]);
  });

  it('placed hardware, wires and counts', () => {
    expect(implantsOf('Two 2.0 mm K-wires were driven across. Then a 40 mm cortical screw was placed.')).toEqual([
      ['40 mm cortical screw', '40 mm', 1],
      ['K-wire', '2.0 mm', 2],
    ]);
  });

  it.each([
    ['3x', 3],
    ['x 2', 2],
    ['qty: 4', 4],
    ['(2)', 2],
    ['three', 3],
    ['2 screws', 2],
    ['6.5 mm x 40 mm', 1],
    ['size 10', 1],
    ['', 1],
  ])('quantity of "%s" is %i', (text, n) => {
    expect(quantityIn(text)).toBe(n);
  });
});
