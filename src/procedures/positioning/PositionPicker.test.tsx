// The position picker on a real vault (selvane-bridge-host): what each choice
// stores, the preset lists following the dialog, and uploaded pictures filed
// as pictures and selected by their own id.
import '../../ui/testing/ownDom';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../store';
import type * as FilesModule from '../../platform/files';
import { addCustomPosition, removeCustomPosition } from './customPositions';
import { POSITIONING_OPTIONS_EVENT, POSITIONING_OPTIONS_KEY } from './options';
import { PositionPicker } from './PositionPicker';
import { STANDARD_POSITIONS } from './positions';

const confirmAnswer = vi.hoisted(() => ({ value: true, asked: [] as string[] }));
vi.mock('../../platform/files', async (importOriginal) => ({
  ...(await importOriginal<typeof FilesModule>()),
  confirmDialog: async (message: string) => {
    confirmAnswer.asked.push(message);
    return confirmAnswer.value;
  },
}));
const uploads = vi.hoisted(() => ({ calls: [] as unknown[][] }));
vi.mock('../../lib/media', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  uploadMediaBytes: async (...args: unknown[]) => {
    uploads.calls.push(args);
    return false;
  },
}));

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
const storage = installMemoryStorage();
Object.defineProperty(window, 'localStorage', { value: storage, configurable: true });

const get = useStore.getState;
let serial = 0;
let root: Root;
let host: HTMLDivElement;

async function settle() {
  for (let i = 0; i < 15; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 5));
    });
  }
}
const buttons = (text: string) => [...host.querySelectorAll('button')].filter((b) => b.textContent === text);
const click = async (el: Element) => {
  await act(async () => void (el as HTMLElement).click());
  await settle();
};
const select = (label: string) => host.querySelector(`select[aria-label="${label}"]`) as HTMLSelectElement;
const optionTexts = (el: HTMLSelectElement) => [...el.querySelectorAll('option')].map((o) => o.textContent);
async function choose(el: HTMLSelectElement, value: string) {
  await act(async () => {
    el.value = value;
    el.dispatchEvent(new window.Event('change', { bubbles: true }));
  });
  await settle();
}
const stored = async () => (await db.getOverride('tka', 'dr_ana'))!;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  for (const k of ['warn', 'info', 'log'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  storage.clear();
  confirmAnswer.value = true;
  confirmAnswer.asked = [];
  useStore.setState(initialStoreFields());
  await db.initDB({ kind: 'personal', userId: `acct-pos-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  useStore.setState({ selectedProcId: 'tka', activeSurgeonId: 'dr_ana' });
  await get().loadProcedureData('tka', 'dr_ana');
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  cancelPendingEdits();
  vi.restoreAllMocks();
});

describe('choices', () => {
  it('each standard thumbnail stores its name and previews its picture', async () => {
    await act(async () => root.render(<PositionPicker />));
    await settle();
    for (const name of STANDARD_POSITIONS) {
      await click(host.querySelector(`button.position-thumb[title="${name}"]`)!);
      expect((await stored()).selected_position).toBe(name);
      expect(host.querySelector('[data-testid="position-preview"] strong')?.textContent).toBe(name);
      expect(host.querySelector('.position-preview-img')?.getAttribute('src')).toMatch(/^\/positions\/.+\.jpg$/);
    }
    expect(host.querySelector('button.position-thumb[title="Knee Arthroscopy — With Leg Holder"] .position-thumb-caption')?.innerHTML).toBe(
      'Knee Arthroscopy<br>With Leg Holder',
    );
  });

  it('a picture that fails to load is dimmed to 15 %; an unknown stored position shows none', async () => {
    await get().saveOverrideField('selected_position', 'Supine');
    await act(async () => root.render(<PositionPicker />));
    await settle();
    const img = host.querySelector('.position-preview-img') as HTMLImageElement;
    await act(async () => void img.dispatchEvent(new window.Event('error')));
    expect(img.style.opacity).toBe('0.15');
    await get().saveOverrideField('selected_position', 'Sitting on a stool');
    await settle();
    expect(host.querySelector('[data-testid="position-preview"]')).toBeNull();
    expect((await stored()).selected_position).toBe('Sitting on a stool');
  });

  it('"No Tourniquet" hides the sterility buttons and keeps the sterility stored', async () => {
    await act(async () => root.render(<PositionPicker />));
    await settle();
    expect(buttons('Sterile')).toHaveLength(0);
    await click(buttons('Tourniquet')[0]);
    expect(buttons('Non-sterile')[0].className).toBe('active'); // unset counts as non-sterile
    await click(buttons('Sterile')[0]);
    await click(buttons('No Tourniquet')[0]);
    expect(buttons('Sterile')).toHaveLength(0);
    expect(await stored()).toMatchObject({ tourniquet: 0, tourniquet_sterile: 'sterile' });
  });
});

describe('preset drop-downs', () => {
  it('a stored empty bumps list leaves only the empty choice; the others keep their defaults; a stale stored value stays', async () => {
    storage.setItem(POSITIONING_OPTIONS_KEY, '{"bumps":[]}');
    await get().saveOverrideField('table_type', 'Retired Table');
    await act(async () => root.render(<PositionPicker />));
    await settle();
    expect(optionTexts(select('bumps'))).toEqual(['— No bump —']);
    expect(optionTexts(select('fluoroscopy'))).toEqual(['— None —', 'Mini C-Arm', 'Big C-Arm']);
    expect(optionTexts(select('table type'))).not.toContain('Retired Table');
    expect((await stored()).table_type).toBe('Retired Table');
    await choose(select('fluoroscopy'), 'Big C-Arm');
    expect((await stored()).fluoroscopy).toBe('Big C-Arm');
  });

  it('the dialog: add (trimmed, duplicates ignored), remove, reset one category; every open picker follows', async () => {
    await act(async () => root.render(<><PositionPicker /><PositionPicker /></>));
    await settle();
    await click(host.querySelector('button[title="Edit fluoroscopy options"]')!);
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('Edit Fluoroscopy Options');
    const input = document.querySelector('[role="dialog"] input') as HTMLInputElement;
    const type = async (text: string) => {
      await act(async () => {
        const setter = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value')!.set!;
        setter.call(input, text);
        input.dispatchEvent(new window.Event('input', { bubbles: true }));
      });
    };
    await type('  O-Arm ');
    await click(buttons('+ Add')[0]);
    expect(input.value).toBe('');
    await type('Mini C-Arm');
    await act(async () => void input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await settle();
    const fluoroSelects = [...host.querySelectorAll('select[aria-label="fluoroscopy"]')] as HTMLSelectElement[];
    for (const s of fluoroSelects) expect(optionTexts(s)).toEqual(['— None —', 'Mini C-Arm', 'Big C-Arm', 'O-Arm']);
    await click(document.querySelector('[role="dialog"] button[aria-label="Remove Mini C-Arm"]')!);
    expect(JSON.parse(storage.getItem(POSITIONING_OPTIONS_KEY)!).fluoroscopy).toEqual(['Big C-Arm', 'O-Arm']);
    await click(buttons('Reset to defaults')[0]);
    expect(optionTexts(fluoroSelects[1])).toEqual(['— None —', 'Mini C-Arm', 'Big C-Arm']);

    // Text left in the add input asks before closing.
    await type('half typed');
    await click(document.querySelector('[role="dialog"] button[aria-label="Close"]')!);
    expect(buttons('Keep editing')).toHaveLength(1);
    await click(buttons('Leave anyway')[0]);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('a change in another window (the storage event) is read at once', async () => {
    await act(async () => root.render(<PositionPicker />));
    await settle();
    storage.setItem(POSITIONING_OPTIONS_KEY, '{"extras":["Spider Arm"]}');
    await act(async () => void window.dispatchEvent(new window.Event('storage')));
    expect(optionTexts(select('positioning extras'))).toEqual(['— None —', 'Spider Arm']);
    expect(POSITIONING_OPTIONS_EVENT).toBe('positioning-options-changed');
  });
});

describe('uploaded pictures', () => {
  it('hip_lateral-view.png is filed as the picture "hip lateral view", selected by its id and in the store media', async () => {
    // An earlier picture placed after the new one's place in the list: the new picture is not the last row.
    const older = (await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: '/tmp/older.png', fileName: 'older', context: 'position' }))!;
    await db.updateMediaMeta(older, { sort_order: 1 });
    await act(async () => root.render(<PositionPicker />));
    await settle();
    let added: Awaited<ReturnType<typeof addCustomPosition>> = null;
    const address = '/tmp/1700000000000_hip_lateral-view.png';
    await act(async () => {
      added = await addCustomPosition({ fileName: 'hip_lateral-view.png', address, bytes: null }, () => undefined);
    });
    await settle();
    const rows = await db.getMediaForProcedure('tka', 'position', 'dr_ana');
    expect(rows.map((r) => r.file_name)).toEqual(['hip lateral view', 'older']);
    const row = rows.find((r) => r.file_path === address)!;
    expect(added!.id).toBe(row.id);
    expect(row).toMatchObject({ file_name: 'hip lateral view', media_type: 'image', context: 'position', surgeon_id: 'dr_ana' });
    expect((await stored()).selected_position).toBe(`custom_${row.id}`);
    expect(host.querySelector('[data-testid="position-preview"] strong')?.textContent).toBe('hip lateral view');
    expect(get().media.map((m) => m.id)).toContain(row.id);
    expect(optionTexts(select('Patient position'))).toContain('hip lateral view');
  });

  it('signed in, the chooser\'s bytes go up under the real file name; the row stays a picture', async () => {
    uploads.calls = [];
    useStore.setState({ authUser: { id: 'acct-up', email: 'u@example.test', name: 'U', role: 'surgeon' } });
    const bytes = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });
    const added = await addCustomPosition({ fileName: 'hip_lateral-view.png', address: 'blob:local/1', bytes }, () => undefined);
    expect(await added!.upload).toBe(false);
    expect(uploads.calls).toEqual([
      [added!.id, expect.objectContaining({ bytes, fileName: 'hip_lateral-view.png', procId: 'tka', context: 'position', userId: 'acct-up' })],
    ]);
    expect(await db.getMediaById(added!.id)).toMatchObject({ file_name: 'hip lateral view', media_type: 'image', file_path: 'blob:local/1' });
  });

  it('removing the selected picture clears the position; removing another keeps it; a refusal keeps both', async () => {
    const a = (await addCustomPosition({ fileName: 'a.png', address: '/tmp/a.png', bytes: null }, () => undefined))!.id;
    const b = (await addCustomPosition({ fileName: 'b.png', address: '/tmp/b.png', bytes: null }, () => undefined))!.id;
    expect(get().override?.selected_position).toBe(`custom_${b}`);
    confirmAnswer.value = false;
    expect(await removeCustomPosition((await db.getMediaById(b))!)).toBe(false);
    confirmAnswer.value = true;
    await removeCustomPosition((await db.getMediaById(a))!);
    expect((await stored()).selected_position).toBe(`custom_${b}`);
    await removeCustomPosition((await db.getMediaById(b))!);
    expect((await stored()).selected_position).toBe('');
    expect(confirmAnswer.asked).toEqual(['Delete "b"?', 'Delete "a"?', 'Delete "b"?']);
    expect(get().media).toEqual([]);
  });
});
