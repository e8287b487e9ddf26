// Patient identifiers out of report text: whole identifier lines, patterns
// inside lines, and every later mention of the harvested names.
import { describe, expect, it } from 'vitest';
import { harvestPatientNames, redactPatientIdentifiers } from './redact';

describe('identifier lines', () => {
  it.each([
    ['Patient Name: Doe, Jane', 'PATIENT NAME: [REDACTED]'],
    ['Pt. Name: Jane Doe', 'PATIENT NAME: [REDACTED]'],
    ['Pt: J. Doe', 'PATIENT NAME: [REDACTED]'],
    ['First name: Jane', '[REDACTED]'],
    ['Middle initial: Q', '[REDACTED]'],
    ['DOB: 01/02/1950', 'DATE OF BIRTH: [REDACTED]'],
    ['Date of Birth: January 2, 1950', 'DATE OF BIRTH: [REDACTED]'],
    ['MRN: 12345678', 'MRN: [REDACTED]'],
    ['Medical Record #: 55-1', 'MRN: [REDACTED]'],
    ['Encounter number: E-99', 'MRN: [REDACTED]'],
    ['FIN: 7788', 'MRN: [REDACTED]'],
    ['SSN: 123-45-6789', 'SSN: [REDACTED]'],
    ['Address: 1 Main St', 'ADDRESS: [REDACTED]'],
    ['Zip code: 02139', 'ADDRESS: [REDACTED]'],
    ['Cell phone: 555 123 4567', 'PHONE: [REDACTED]'],
    ['Email: jane@example.test', 'EMAIL: [REDACTED]'],
    ['Policy #: ABC-1', 'INSURANCE: [REDACTED]'],
    ['Guarantor name: John Doe', 'INSURANCE: [REDACTED]'],
    ['Room: 4B', 'LOCATION: [REDACTED]'],
  ])('%s', (line, replaced) => {
    expect(redactPatientIdentifiers(`${line}\nProcedure: knee`)).toBe(`${replaced}\nProcedure: knee`);
  });
});

describe('identifiers inside lines', () => {
  it.each([
    ['Called at (617) 555-1234 after.', 'Called at [REDACTED-PHONE] after.'],
    ['Call 617.555.1234 now.', 'Call [REDACTED-PHONE] now.'],
    ['Her number 123-45-6789 was on file.', 'Her number [REDACTED-SSN] was on file.'],
    ['Seen today, DOB 01/02/1950, for surgery.', 'Seen today, DOB: [REDACTED], for surgery.'],
    ['Her date of birth is on file; date of birth: 3/4/1960.', 'Her date of birth is on file; date of birth: [REDACTED].'],
    ['She was born on March 3, 1950 in Ohio.', 'She was born [REDACTED] in Ohio.'],
    ['Chart says MRN# 00123 today.', 'Chart says MRN: [REDACTED] today.'],
    ['See medical record number 1234-5678.', 'See MRN: [REDACTED].'],
    ['Mail jane.doe+or@example.test about it.', 'Mail [REDACTED-EMAIL] about it.'],
  ])('%s', (text, expected) => {
    expect(redactPatientIdentifiers(text)).toBe(expected);
  });
});

describe('harvested names', () => {
  it('a "Doe, Jane" header removes every later Jane Doe, Doe, Jane and Jane', () => {
    const out = redactPatientIdentifiers('Patient Name: Doe, Jane\nJane Doe was seen. Doe, Jane consented. Jane did well. Mrs. DOE left.');
    expect(out).toBe('PATIENT NAME: [REDACTED]\n[REDACTED] was seen. [REDACTED] consented. [REDACTED] did well. Mrs. [REDACTED] left.');
  });

  it('a narrative name and its parts go everywhere', () => {
    const out = redactPatientIdentifiers('John Smith is a 64 year old man with arthritis. Mr. Smith agreed. John was prepped.');
    expect(out).toBe('[REDACTED] is a 64 year old man with arthritis. Mr. [REDACTED] agreed. [REDACTED] was prepped.');
  });

  it('names are matched as whole words only', () => {
    expect(redactPatientIdentifiers('Name: Ann Lee\nThe annulus was intact; Anne and Leeds stayed.')).toBe(
      'PATIENT NAME: [REDACTED]\nThe annulus was intact; Anne and Leeds stayed.',
    );
  });

  it.each([
    ['Name: [REDACTED]', []],
    ['Name: Jo', []],
    ['Patient: Mary Ellen Jones (MRN below)', ['Mary Ellen Jones', 'Mary', 'Ellen', 'Jones']],
    ['Name: Doe, Jane;', ['Doe', 'Jane', 'Jane Doe', 'Doe, Jane', 'Doe Jane']],
  ])('harvest of %s', (text, names) => {
    expect(harvestPatientNames(text)).toEqual(names);
  });

  it('a name with pattern characters is taken literally', () => {
    expect(redactPatientIdentifiers('Name: O.(Brien) Kay\nKay and O.(Brien) Kay were here.')).toBe('PATIENT NAME: [REDACTED]\n[REDACTED] and [REDACTED] were here.');
  });
});

it('a text without identifiers comes back unchanged', () => {
  const text = 'PROCEDURE: A 10 cm incision was made. The 3.5 mm screw was placed at 12:30.\nPOST-OP: WBAT.';
  expect(redactPatientIdentifiers(text)).toBe(text);
});
