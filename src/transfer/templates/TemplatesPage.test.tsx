// The Templates page on the real bridge host: the status banner with its
// texts and how long each kind stays, the export messages, the cancelled
// picker, and the import result box.
import '../../ui/testing/editorDom';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act } from 'react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import type { Procedure, Subspecialty, Surgeon } from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import type { TemplateBackupFile } from './format';
import { TemplatesPage } from './TemplatesPage';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const out = mkdtempSync(join(tmpdir(), 'selvane-templates-page-'));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const knee: Subspecialty = { id: 'knee', name: 'Knee', sort_order: 1 };
const proc = (id: string, name: string): Procedure => ({ id, name, subspecialty_id: 'knee', cpt_codes: '[]' });
const ana: Surgeon = { id: 'dr_ana', name: 'Ana', role: 'surgeon', primary_specialty_id: null, subspecialty_ids: [] };

const banner = () => document.querySelector('.tpl-banner')?.textContent ?? null;
const button = (name: string) => byRole('button', name) as HTMLButtonElement;

/**
 * Lets native answers and promise chains run (real I/O, timers stay fake)
 * until `until` holds. Bounded by the real clock (not faked here), only to
 * fail with the check rather than hang: a count of event-loop turns would
 * be spent in a few milliseconds while a busy machine's host still works.
 */
async function settle(until: () => boolean, patienceMs = 30_000): Promise<void> {
  const giveUpAt = Date.now() + patienceMs;
  while (!until() && Date.now() < giveUpAt) {
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
  expect(until()).toBe(true);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields(), subspecialties: [knee], surgeons: [ana] });
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the status banner', () => {
  it('an error stays 6,000 ms; with no procedures every export says so', () => {
    mount(<TemplatesPage />);
    expect(byRole('region', 'Export All Templates').textContent).toContain('0 procedures');
    click(button('↓ Export All Templates'));
    expect(banner()).toBe('✗No procedures to export.');
    act(() => vi.advanceTimersByTime(5999));
    expect(banner()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(banner()).toBeNull();
    click(button('↓ Export Procedure Names'));
    expect(banner()).toBe('✗No procedures to export.');
  });

  it('a success stays 4,500 ms: the catalogue saved where the user chose', async () => {
    useStore.setState({ procedures: [proc('tka', 'Total Knee'), proc('acl', 'ACL Reconstruction')] });
    mount(<TemplatesPage />);
    expect(byRole('region', 'Export All Templates').textContent).toContain('2 procedures');
    const target = join(out, 'names.json');
    await bridge.host.queueDialog(target);
    click(button('↓ Export Procedure Names'));
    expect(banner()).toBe('⏳Building procedure name catalog…');
    expect(button('↑ Import Templates or Catalog').disabled).toBe(true);
    await settle(() => banner()?.startsWith('✓') ?? false);
    expect(banner()).toBe('✓Exported 2 procedure name(s) — no clinical content included.');
    expect(button('↑ Import Templates or Catalog').disabled).toBe(false);
    const saved = JSON.parse(readFileSync(target, 'utf8'));
    expect(saved.subspecialties).toEqual([{ subspecialty: 'Knee', procedures: ['ACL Reconstruction', { name: 'Total Knee', cpt: ['27447', '27486', '27487'] }] }]);
    const [dialog] = (await bridge.host.dialogs()).slice(-1);
    expect(JSON.stringify(dialog)).toContain('Selvane Template');
    act(() => vi.advanceTimersByTime(4499));
    expect(banner()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(banner()).toBeNull();
  });

  it('a cancelled save clears the banner; picking no file to import clears it and changes nothing', async () => {
    useStore.setState({ procedures: [proc('tka', 'Total Knee')], templateImportResult: { imported: 1, updated: 0, annotations: 0, errors: [], kept: 0 } });
    mount(<TemplatesPage />);
    await bridge.host.queueDialog(null);
    click(button('↓ Export Procedure Names'));
    await settle(() => banner() === null);

    await bridge.host.queueDialog(null);
    click(button('↑ Import Templates or Catalog'));
    expect(banner()).toBe('⏳Opening file picker…');
    await settle(() => banner() === null);
    expect(useStore.getState().templateImportResult).toMatchObject({ imported: 1 });
  });

  it('"Export This Procedure" waits for both choices', () => {
    useStore.setState({ procedures: [proc('tka', 'Total Knee')] });
    mount(<TemplatesPage />);
    expect(button('↓ Export This Procedure').disabled).toBe(true);
    expect(byRole('region', 'Export Notes').textContent).toContain('No note sections yet — create some in the Notes view first.');
    expect(button('↓ Export Notes (.docx)').disabled).toBe(true);
  });
});

describe('the import result box', () => {
  it.each([
    [{ imported: 2, updated: 1, annotations: 3, errors: [], kept: 0 }, 'Import complete', ['New procedures added2', 'Existing procedures updated1', 'Annotations restored3']],
    [{ imported: 0, updated: 0, annotations: 0, errors: ['"A": x'], kept: 0 }, 'Import finished with 1 problem', ['New procedures added0', 'Existing procedures updated0']],
    [{ imported: 0, updated: 0, annotations: 0, errors: ['a', 'b'], kept: 0 }, 'Import finished with 2 problems', ['New procedures added0', 'Existing procedures updated0']],
  ])('shows %j', (result, title, rows) => {
    useStore.setState({ templateImportResult: result });
    mount(<TemplatesPage />);
    const box = byRole('region', 'Import result');
    expect(box.querySelector('strong')?.textContent).toBe(title);
    expect([...box.querySelectorAll('dl > div')].map((d) => d.textContent)).toEqual(rows);
    if (result.errors.length > 0) {
      expect(box.textContent).toContain(`Skipped (${result.errors.length})`);
      expect([...box.querySelectorAll('li')].map((li) => li.textContent)).toEqual(result.errors);
    }
    click(byRole('button', 'Dismiss'));
    expect(useStore.getState().templateImportResult).toBeNull();
    expect(document.querySelector('[aria-label="Import result"]')).toBeNull();
  });
});

describe('importing and exporting a library through the page', () => {
  beforeEach(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    await db.initDB({ kind: 'personal', userId: `acct-page-${Math.random().toString(36).slice(2)}` });
    db.setVaultPassphrase('device-secret');
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
    await db.upsertOverride('tka', 'dr_ana', { setup: 'Mine' });
    // The restart after an import reloads the library; here the store is set by hand.
    useStore.setState({ procedures: await db.getProcedures(), initApp: async () => undefined });
  });

  it('a picked file that is damaged is said on the page, and nothing is imported', async () => {
    const bad = join(out, 'bad.slvt');
    writeFileSync(bad, '{"procedures": [ damaged');
    mount(<TemplatesPage />);
    await bridge.host.queueDialog([bad]);
    click(button('↑ Import Templates or Catalog'));
    await settle(() => banner()?.startsWith('✗') ?? false);
    expect(banner()).toBe('✗Import failed: "bad.slvt" could not be read as a template file: it is damaged or not a Selvane file.');
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('Mine');
  });

  it('a file over 500 MB is refused before it is read', async () => {
    // Sparse: the size is there without the bytes.
    const huge = join(out, 'huge.slvt');
    writeFileSync(huge, '');
    truncateSync(huge, 500 * 1024 * 1024 + 1);
    mount(<TemplatesPage />);
    await bridge.host.queueDialog([huge]);
    click(button('↑ Import Templates or Catalog'));
    await settle(() => banner()?.startsWith('✗') ?? false);
    expect(banner()).toBe('✗Import failed: "huge.slvt" is larger than 500 MB and was not opened.');
  });

  it('before replacing existing content the page names it and asks; fill keeps what is there', async () => {
    const file = join(out, 'colleague.slvt');
    const record = {
      id: 'tka',
      name: 'Total Knee',
      subspecialty_id: 'knee',
      shared_content: {},
      surgeon_data: [{ surgeon_id: 'dr_ana', surgeon_name: 'Ana', override: { setup: 'Theirs', draping: 'Their draping' }, steps: [], instruments: [], implants: [] }],
      media: [],
    };
    writeFileSync(file, JSON.stringify({ version: '1.0', app: 'Selvane', exported_at: '2026-12-16T08:00:00.000Z', procedures: [record] }));
    mount(<TemplatesPage />);
    await bridge.host.queueDialog([file]);
    click(button('↑ Import Templates or Catalog'));
    await settle(() => document.querySelector('[role="dialog"]') !== null);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('This import would replace content in 1 existing procedure: "Total Knee".');
    expect(dialog.textContent).toContain('It would replace the preferences or steps of "Ana" there.');
    click(byRole('button', 'Fill empty fields only'));
    await settle(() => useStore.getState().templateImportResult !== null);
    expect(useStore.getState().templateImportResult).toMatchObject({ updated: 1, errors: [], kept: 1 });
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'Mine', draping: 'Their draping' });
  });

  it('"Export All" writes a procedure with a damaged row without that part and names it', async () => {
    await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL' });
    await db.upsertSteps('tka', 'dr_ana', ['Incise']);
    await db.rawExecute("UPDATE procedure_overrides SET pearls = '{damaged' WHERE procedure_id = 'tka'");
    useStore.setState({ procedures: await db.getProcedures() });
    mount(<TemplatesPage />);
    const target = join(out, 'all.slvt');
    await bridge.host.queueDialog(target);
    click(button('↓ Export All Templates'));
    await settle(() => banner()?.startsWith('✗') ?? false);
    expect(banner()).toMatch(/^✗Exported 2 template\(s\), but some parts could not be read and were left out: "Total Knee": the preferences could not be read \(.+\)\.$/);
    const saved = JSON.parse(readFileSync(target, 'utf8')) as TemplateBackupFile;
    expect(saved.procedures.map((p) => p.name)).toEqual(['Total Knee', 'ACL']);
    expect(saved.procedures[0].surgeon_data[0].steps.map((s) => s.step_text)).toEqual(['Incise']);
  });
});
