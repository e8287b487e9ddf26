// The import dialog on a real vault (selvane-bridge-host): a report naming
// two procedures walked through one by one, the texts of a failed extraction,
// a surgeon not yet on file added from the dialog, and when closing asks.
import '../../ui/testing/editorDom';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { allByRole, byRole, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { closeImportDialog } from './dialogSession';
import { EMPTY_TEXT_ERROR, ImportOperativeReport, NOTHING_FOUND_ERROR } from './ImportOperativeReport';
import { loadNlp } from './nlp';
import * as redact from './redact';

// The redaction as it is, counted: an unchanged upload must be read once.
vi.mock('./redact', async (importOriginal) => {
  const real = await importOriginal<typeof redact>();
  return { ...real, findPatientIdentifiers: vi.fn(real.findPatientIdentifiers) };
});

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let serial = 0;

const TWO_PROCEDURES = `Surgeon: Dr. Alan Roe
Procedures performed:
1. Right ACL reconstruction
2. Partial medial meniscectomy

PROCEDURE: A vertical incision was made over the tibia. The hamstring tendons were harvested with a stripper. The femoral tunnel was drilled through the medial portal. The graft was passed and fixed with an interference screw.`;

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 20))));
const dialogText = () => byRole('dialog').textContent ?? '';
const reportBox = () => byRole('textbox', 'Operative Report Text') as HTMLTextAreaElement;
async function press(name: string) {
  click(byRole('button', name));
  await settle();
}
async function waitForText(text: string) {
  await vi.waitFor(async () => {
    await settle();
    expect(dialogText()).toContain(text);
  });
}

beforeAll(async () => {
  db.setMigrationLoader(repoMigrationLoader());
  // The name tagger loads once per page; loaded here, no extraction waits on it.
  await loadNlp();
});
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `acct-opr-dialog-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createSubspecialty({ id: 'hand', name: 'Hand' });
  await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL Reconstruction' });
  await db.createProcedure({ id: 'men', subspecialtyId: 'knee', name: 'Meniscectomy' });
  await db.createSurgeon({ id: 'dr_alan_roe', name: 'Alan Roe' });
  useStore.setState({
    ...initialStoreFields(),
    subspecialties: await db.getSubspecialties(),
    procedures: await db.getProcedures(),
    surgeons: await db.getSurgeons(),
  });
});
afterEach(() => {
  unmountAll();
  closeImportDialog();
  vi.restoreAllMocks();
});

function open() {
  const onClose = vi.fn();
  mount(<ImportOperativeReport onClose={onClose} />);
  return onClose;
}

describe('a report naming two procedures', () => {
  it('offers both modes; separately, the same data is saved once per procedure and the done step counts both', async () => {
    open();
    typeInto(reportBox(), TWO_PROCEDURES);
    await press('Extract Data');
    await waitForText('Multiple procedures detected in this report:');
    expect(dialogText()).toContain('Select how to import above first.');
    expect((byRole('button', 'Edit & Review Extracted Data →') as HTMLButtonElement).disabled).toBe(true);
    await press('Separate templatesWalk through each procedure individually');

    expect(dialogText()).toContain('Procedure 1 of 2');
    expect(dialogText()).toContain('Detected from report: Right ACL reconstruction');
    expect(dialogText()).toContain('✓ Matched to: ACL Reconstruction');
    expect(dialogText()).toContain('✓ Matched to: Alan Roe');
    await press('Edit & Review Extracted Data →');
    expect(allByRole('textbox').filter((t) => t.getAttribute('aria-label')?.startsWith('Step '))).toHaveLength(4);
    await press('Save & Continue to Next Procedure (1/2)');

    await waitForText('Procedure 2 of 2');
    expect(dialogText()).toContain('· 1 saved ✓');
    expect(dialogText()).toContain('Detected from report: Partial medial meniscectomy');
    expect(dialogText()).toContain('✓ Matched to: Meniscectomy');
    await press('Edit & Review Extracted Data →');
    await press('Confirm & Save to Procedure');

    await waitForText('Import Complete');
    expect(dialogText()).toContain('2 procedures imported successfully.');
    for (const proc of ['acl', 'men']) expect((await db.getSteps(proc, 'dr_alan_roe')).map((s) => s.step_text)).toHaveLength(4);
    expect((await db.getImplants('acl', 'dr_alan_roe')).map((i) => i.implant_name)).toContain('interference screw');
  });

  it('combined, everything goes to the one procedure chosen', async () => {
    open();
    typeInto(reportBox(), TWO_PROCEDURES);
    await press('Extract Data');
    await waitForText('How would you like to import?');
    await press('Combined templateAll steps under one procedure');
    expect(dialogText()).not.toContain('Procedure 1 of 2');
    await press('Edit & Review Extracted Data →');
    await press('Confirm & Save to Procedure');
    await waitForText('Saved for Alan Roe — ACL Reconstruction.');
    expect(await db.getSteps('men', 'dr_alan_roe')).toEqual([]);
  });
});

describe('the review of removed identifiers', () => {
  it('a wrong removal restored and a missed name removed are what the saved note holds', async () => {
    open();
    typeInto(
      reportBox(),
      'Surgeon: Dr. Alan Roe\nPatient: Jane Quill\nProcedure: Right ACL reconstruction\nPROCEDURE: The hamstring tendons were harvested with a stripper. The femoral tunnel was drilled through the medial portal. Kestrelmoor watched the graft being passed.',
    );
    await press('Extract Data');
    await waitForText('✓ Matched to: Alan Roe');
    await press('Edit & Review Extracted Data →');
    await waitForText('Removed identifiers');
    click(byRole('button', 'Restore Alan Roe'));
    await settle();
    typeInto(byRole('textbox', 'Missed name or number') as HTMLInputElement, 'Kestrelmoor');
    await press('Remove');
    await press('Confirm & Save to Procedure');
    await waitForText('Import Complete');
    const note = (await db.getOverride('acl', 'dr_alan_roe'))?.operative_note ?? '';
    expect(note).toContain('Surgeon: Dr. Alan Roe');
    expect(note).toContain('Patient: [REDACTED]');
    expect(note).toContain('[REDACTED] watched the graft');
    expect(note).not.toMatch(/Quill|Kestrelmoor/);
  });
});

describe('extraction', () => {
  it('a blank box keeps the button disabled; a text with nothing to take says so and stays', async () => {
    open();
    expect((byRole('button', 'Extract Data') as HTMLButtonElement).disabled).toBe(true);
    expect(EMPTY_TEXT_ERROR).toBe('Please paste or upload an operative report first.');
    typeInto(reportBox(), 'Name: Jane Doe\nThis is a letter about the weather.');
    await press('Extract Data');
    await waitForText(NOTHING_FOUND_ERROR);
    // The box was de-identified before reading.
    expect(reportBox().value).toBe('Name: [REDACTED]\nThis is a letter about the weather.');
    expect(dialogText()).toContain('1. Upload');
  });

  it.each([
    ['as uploaded, is read for identifiers once', false, 1],
    ['edited after the upload, is read again at Extract', true, 2],
  ])('an uploaded report, %s', async (_, edit, times) => {
    const reads = vi.mocked(redact.findPatientIdentifiers);
    open();
    const input = document.querySelector('[data-testid="opreport-file-input"]') as HTMLInputElement;
    const report = `Patient: Tobiah Wrenfield\nSurgeon: Dr. Alan Roe\n${TWO_PROCEDURES.split('\n').slice(1).join('\n')}`;
    Object.defineProperty(input, 'files', { configurable: true, value: [new File([report], 'report.txt', { type: 'text/plain' })] });
    reads.mockClear();
    await act(async () => void input.dispatchEvent(new Event('change', { bubbles: true })));
    await vi.waitFor(async () => {
      await settle();
      expect(reportBox().value).toContain('Patient: [REDACTED]');
    });
    if (edit) typeInto(reportBox(), `${reportBox().value}\nWrenfield was told.`);
    await press('Extract Data');
    await waitForText('Multiple procedures detected in this report:');
    expect(reads).toHaveBeenCalledTimes(times);
    expect(dialogText()).not.toContain('Wrenfield');
  });

  it('a surgeon not on file can be added from the dialog and is then matched', async () => {
    open();
    typeInto(reportBox(), TWO_PROCEDURES.replace('Dr. Alan Roe', 'Dr. Nadia Vell'));
    await press('Extract Data');
    expect(dialogText()).toContain("⚠ This surgeon isn't on file yet");
    await press('+ Add Dr. Nadia Vell as a new surgeon');
    await waitForText('✓ Matched to: Dr. Nadia Vell');
    expect((await db.getSurgeons()).map((s) => s.name)).toContain('Dr. Nadia Vell');
  });
});

describe('closing', () => {
  it('after typing it asks; "Keep editing" stays and "Leave anyway" closes', async () => {
    const onClose = open();
    typeInto(reportBox(), 'Some report text');
    await press('Cancel');
    expect(byRole('alertdialog')).toBeTruthy();
    await press('Keep editing');
    expect(allByRole('alertdialog')).toHaveLength(0);
    expect(onClose).not.toHaveBeenCalled();
    await press('Exit import');
    await press('Leave anyway');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('with nothing typed, and on the done step, it closes at once', async () => {
    const onClose = open();
    await press('Cancel');
    expect(onClose).toHaveBeenCalledTimes(1);
    unmountAll();
    const again = open();
    typeInto(reportBox(), TWO_PROCEDURES);
    await press('Extract Data');
    await waitForText('How would you like to import?');
    await press('Combined templateAll steps under one procedure');
    await press('Edit & Review Extracted Data →');
    await press('Confirm & Save to Procedure');
    await waitForText('Import Complete');
    await press('Close');
    expect(again).toHaveBeenCalledTimes(1);
    expect(allByRole('alertdialog')).toHaveLength(0);
  });
});
