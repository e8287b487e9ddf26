// Which case a report describes: procedures, surgeon, diagnoses, indication
// and demographics; and the import's loose matching against the library.
import { describe, expect, it } from 'vitest';
import { cleanIndication, detectDemographics, detectProcedures, detectSurgeon, extractDiagnoses, extractIndication } from './identify';
import { formatErrorText, matchProcedureByText, matchSurgeonByName } from './match';
import { normalizeReportText, splitReportSections } from './text';

describe('procedures', () => {
  it.each([
    ['Procedure: Left total knee arthroplasty. Patient tolerated well.', ['Left total knee arthroplasty']],
    ['Procedures performed:\n1. Right ACL reconstruction\n2. Partial medial meniscectomy\n\nFindings: ...', ['Right ACL reconstruction', 'Partial medial meniscectomy']],
    ['The TKA went well.', ['Total Knee Arthroplasty']],
    ['the tka went well.', []],
    ['Procedure: Right distal radius ORIF - modifier 22 for complexity', ['Right distal radius ORIF']],
    ['Procedure: CPT 27447 billing line\nOperation: Right total hip arthroplasty', ['Right total hip arthroplasty']],
    ['Procedure: Application of a long leg cast\nOperation: Closed reduction tibia', ['Closed reduction tibia']],
    ['Procedure: Attempted closed reduction\nOperation: Open reduction of the ankle', ['Open reduction of the ankle']],
    ['The patient underwent Arthroscopic rotator cuff repair of the right shoulder.', ['Arthroscopic rotator cuff repair of the right shoulder']],
  ])('%s', (text, expected) => {
    expect(detectProcedures(normalizeReportText(text))).toEqual(expected);
  });

  it('names contained in a longer one are merged, and at most six are kept', () => {
    expect(detectProcedures('Surgery: Rotator cuff repair\nOperation: Arthroscopic rotator cuff repair')).toEqual(['Arthroscopic rotator cuff repair']);
    const many = Array.from({ length: 8 }, (_, i) => `Operation: Procedure number ${'abcdefgh'[i]}x`).join('\n');
    expect(detectProcedures(many)).toHaveLength(6);
  });
});

describe('surgeon', () => {
  it.each([
    ['Assistant Surgeon: Dr. Roe', ''],
    ['Surgeon: Dr. Jane Doe', 'Dr. Jane Doe'],
    ['Surgeon: Jane Doe, MD', 'Dr. Jane Doe'],
    ['Attending Surgeon: Dr. Mary-Ann Smith\nAssistant: Dr. Poe', 'Dr. Mary-Ann Smith'],
    ['The procedure was performed by Dr. Alan Roe.', 'Dr. Alan Roe'],
    ['I, Dr. Alan Roe, was present for the entire case.', 'Dr. Alan Roe'],
    ['Signed: Dr. Alan Roe, MD', 'Dr. Alan Roe'],
    ['Primary surgeon: John Q. Public', 'Dr. John Q. Public'],
    ['No surgeon is named here.', ''],
  ])('%s', (text, expected) => {
    expect(detectSurgeon(text)).toBe(expected);
  });
});

describe('diagnoses and indication', () => {
  it('takes inline diagnoses and numbered lists', () => {
    expect(extractDiagnoses('Preoperative diagnosis: Right knee OA.\nPostoperative diagnoses:\n1. Right knee OA,\n2. Loose body.')).toEqual({
      preop: 'Right knee OA',
      postop: 'Right knee OA; Loose body',
      primary: 'Right knee OA; Loose body',
    });
    expect(extractDiagnoses('nothing')).toEqual({ preop: '', postop: '', primary: '' });
  });

  it.each([
    ['INDICATIONS: 65-year-old male with right knee pain', 'right knee pain'],
    ['Indication: John Smith is a 70 yo woman who failed conservative care', 'failed conservative care'],
    ['Indications: [REDACTED] is a 52 y/o female who has a torn meniscus', 'has a torn meniscus'],
    ['Pre-op diagnosis: for surgery: Left hip OA', 'Left hip OA'],
    ['Final diagnosis: Recurrent patellar instability;', 'Recurrent patellar instability'],
    ['The patient presents with a long history of shoulder pain. Then...', 'a long history of shoulder pain'],
    ['Nothing useful', ''],
  ])('%s', (text, expected) => {
    const t = normalizeReportText(text);
    expect(extractIndication(t, splitReportSections(t), extractDiagnoses(t))).toBe(expected);
  });

  it('the indication section is cut to 300 characters', () => {
    expect(cleanIndication(`INDICATIONS: ${'x'.repeat(400)}`.replace('INDICATIONS: ', '')).length).toBe(400);
    const t = `INDICATIONS: ${'word '.repeat(100)}`;
    expect(extractIndication(t, splitReportSections(t), extractDiagnoses(t))).toHaveLength(300);
  });
});

describe('demographics', () => {
  it.each([
    ['A 64-year-old man. He has HTN and DM type 2, BMI 41, and is a current smoker.', { age: '64', gender: 'Male', comorbidities: 'Diabetes, Hypertension, Obesity, Tobacco use' }],
    ['Age: 71. She reports her knee gives way. He said.', { age: '71', gender: 'Female' }],
    ['A 45 yo with CAD, CHF, COPD and AFib.', { age: '45', comorbidities: 'Coronary artery disease, Heart failure, COPD, Atrial fibrillation' }],
    ['He and she met.', {}],
  ])('%s', (text, expected) => {
    expect(detectDemographics(text)).toEqual(expected);
  });
});

describe('matching the library', () => {
  const surgeons = [{ name: 'Beth Roe' }, { name: 'Alan James Roe' }, { name: 'Jane Doe, MD' }, { name: 'Jane Smith' }];
  it.each([
    ['Dr. Jane Doe', 'Jane Doe, MD'],
    ['Dr. Alan Roe', 'Alan James Roe'],
    ['Dr. Roe', 'Beth Roe'],
    ['Dr. Jane Public', 'Jane Doe, MD'],
    ['Dr. Nobody Here', null],
    ['Dr.', null],
  ])('%s -> %s', (detected, expected) => {
    expect(matchSurgeonByName(surgeons, detected)?.name ?? null).toBe(expected);
  });

  const procedures = [{ name: 'Total Knee Arthroplasty' }, { name: 'ACL Reconstruction' }, { name: 'Knee Arthroscopy' }, { name: 'Distal Radius ORIF' }];
  it.each([
    [['right total knee arthroplasty'], 'Total Knee Arthroplasty'],
    [['ACL reconstruction'], 'ACL Reconstruction'],
    [['Right knee arthroscopy with partial meniscectomy'], 'Knee Arthroscopy'],
    [['ORIF of the left distal radius fracture'], 'Distal Radius ORIF'],
    [['Knee pain'], null],
    [['Knee arthroscopy', 'ACL Reconstruction'], 'Knee Arthroscopy'],
    [['Something else', 'acl reconstruction'], 'ACL Reconstruction'],
  ] as const)('%j -> %s', (texts, expected) => {
    expect(matchProcedureByText(procedures, ...texts)?.name ?? null).toBe(expected);
  });

  it.each([
    [null, 'Unknown error'],
    ['  bad  ', 'bad'],
    ['   ', 'Unknown error'],
    [new Error(' broke '), 'broke'],
    [{ message: '', details: 'row', hint: 'check', code: '42501' }, 'row — check — 42501'],
    [{ foo: 1 }, 'Unknown error'],
    [42, '42'],
  ])('formatErrorText(%j)', (e, text) => {
    expect(formatErrorText(e)).toBe(text);
  });
});
