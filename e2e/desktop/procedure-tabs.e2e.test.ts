// The procedure tabs in the real window, signed in to a private local backend
// whose account holds one procedure and one surgeon: the nine positions (each
// preview picture decodes, the choice reaches the cloud and the Overview),
// an uploaded position picture answered through the native chooser, steps,
// note and a technique guide surviving a restart, and screenshots of every
// tab at two window sizes.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, sleep, typeKeys, waitFor, type TempHome, signUp } from '../harness';
import { writePdf } from '../fixtures/pdfFixtures';
import { FileDialog, NativeBox, ProcedureScreen, ProfilePage, ShellPage, SignInPage } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const POSITIONS = [
  'Supine',
  'Prone',
  'Lateral Decubitus',
  'Lazy Lateral',
  'Beach Chair',
  'Traction Table',
  'Knee Arthroscopy — With Leg Holder',
  'Knee Arthroscopy — Without Leg Holder',
  'Supine With Bump',
];
const TABS = ['Overview', 'Positioning', 'Procedure Steps', 'X-Rays', 'Case Cart', 'Implants', 'Pearls & Pitfalls', 'Post-Op'];

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let page: ProcedureScreen;
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// Lower-case letters and digits only: the chooser is answered by typing the path.
const files = join(tmpdir(), `selvanetabs${process.pid}`);

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');
const env = () => ({ SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey });

/** A small RGB PNG of one colour (made here, so the test owns its picture). */
function png(width: number, height: number, rgb: [number, number, number]): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf: Buffer) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) raw.set(rgb, y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/**
 * Answers the chooser by typing the start of a path and letting the chooser
 * complete it (the keyboard helper cannot type "_").
 */
async function chooseByCompletion(prefix: string): Promise<void> {
  const box = await FileDialog.waitFor(app);
  const keys = [...prefix].map((c) => ({ '/': 'slash', '.': 'period', '-': 'minus' })[c] ?? c);
  typeKeys(box.window.id, keys);
  await sleep(1500);
  typeKeys(box.window.id, ['End', 'Return']);
  await app.waitForWindows('the chooser to close', (ws) => (ws.some((w) => w.id === box.window.id) ? undefined : true), 20000);
}

async function shoot(name: string, width: number, height: number) {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
  await sleep(800);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `${name}-${width}x${height}.png`), await page.screenshot());
}

async function openProcedure() {
  page = new ProcedureScreen(app);
  await new ShellPage(app).waitUntilShown();
  // After a restart the last procedure may open by itself.
  const shown = await waitFor('the library or the procedure', async () => {
    if ((await page.tabs().catch(() => [])).length > 0) return 'procedure';
    return (await page.shows('Knee')) ? 'list' : undefined;
  }, 45000);
  if (shown === 'list') await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
  await waitFor('the procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
}

beforeAll(async () => {
  mkdirSync(files, { recursive: true });
  writeFileSync(join(files, 'hip_lateral-view.png'), png(64, 40, [40, 120, 200]));
  writeFileSync(join(files, 'kneeguide.pdf'), writePdf({ pages: [{ lines: ['Knee technique guide', 'Step one: exposure.'] }] }));
  cloud = await startCloud();
  const email = `tabs-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUp(cloud, email, password);
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: env() });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await (await new SignInPage(app).waitUntilShown()).signIn(email, password);
  const profile = await new ProfilePage(app).waitUntilShown();
  await profile.fill({ role: 'Attending', subspecialty: 'Trauma' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  try {
    await openProcedure();
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'tabs-not-shown.png'), await app.session.screenshot());
    throw e;
  }
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

const cloudPosition = () =>
  rows(`select 'v:' || coalesce(selected_position, '') from public.sync_procedure_overrides where user_id = ${q(userId)} and procedure_id = 'tka' and not deleted`)[0]?.slice(2);

describe('the positioning tab', () => {
  test('each of the nine positions: its preview picture decodes, the choice reaches the cloud and the Overview shows it', async () => {
    for (const name of POSITIONS) {
      await page.clickTab('Positioning');
      await page.clickPositionThumbnail(name);
      const preview = await waitFor(`the preview of ${name}`, async () => {
        const p = await page.positionPreview();
        return p?.name === name && p.decoded ? p : undefined;
      });
      expect(preview.decoded).toBe(true);
      await waitFor(`${name} in the cloud`, async () => (cloudPosition() === name ? true : undefined), 30000);
      await page.clickTab('Overview');
      const card = await waitFor('the Positioning card', async () => {
        const c = await page.overviewCard('Positioning');
        return c && c.text.includes(name) && c.pictures[0] ? c : undefined;
      });
      expect(card.pictures[0]).toBe(true);
    }
  }, 400000);

  test('"+ Upload" with hip_lateral-view.png selects "hip lateral view", filed as a picture; Remove clears it', async () => {
    await page.clickTab('Positioning');
    await page.pressButton('+ Upload');
    await chooseByCompletion(`${files}/hip`);
    await waitFor('the uploaded picture selected', async () => ((await page.selectedOption('Patient position')) === 'hip lateral view' ? true : undefined), 30000);
    await waitFor('the picture row in the cloud', async () =>
      rows(`select file_name || '|' || media_type from public.sync_media where user_id = ${q(userId)} and context = 'position' and not deleted`)[0] === 'hip lateral view|image'
        ? true
        : undefined,
    30000);
    await waitFor('the custom choice in the cloud', async () => (cloudPosition()?.startsWith('custom_') ? true : undefined), 30000);
    await page.pressButton('✕ Remove');
    await (await NativeBox.waitFor(app)).ok();
    await waitFor('no position selected', async () => ((await page.selectedOption('Patient position')) === '— Select position —' ? true : undefined));
    await waitFor('the cleared choice in the cloud', async () => (cloudPosition() === '' ? true : undefined), 30000);
  }, 120000);
});

describe('steps, note and guide', () => {
  test('survive a restart', async () => {
    await page.clickTab('Procedure Steps');
    await page.typeAndEnter('Add a step...', 'Medial parapatellar arthrotomy');
    await page.typeAndEnter('Add a step...', 'Distal femoral cut');
    // The rows move the card down; press once they are in place.
    await waitFor('the two steps', async () => ((await page.listTexts('step-row')).length === 2 ? true : undefined), 15000);
    await sleep(300);
    await page.pressButton('Edit Note');
    const note = 'Tourniquet up at 250 mmHg. Closure in layers.';
    await page.typeAndEnter('Operative note', note);
    // One press saves and closes: the leave-save's "✓ Saved" line must not move the button from under the pointer.
    await page.pressButton('Save Note');
    await page.waitForText('✓ Saved');
    expect(await page.noteEditorOpen()).toBe(false);
    await page.clickTab('Implants');
    await page.pressButton('Upload Technique Guide');
    await chooseByCompletion(`${files}/kneeg`);
    await waitFor('the guide line', async () => ((await page.listTexts('guide')).some((t) => t.includes('kneeguide.pdf')) ? true : undefined), 30000);

    await app.close();
    app = await SelvaneApp.launch({ home, env: env() });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    try {
      await openProcedure();
    } catch (e) {
      writeFileSync(join(SHOTS, 'tabs-after-restart.png'), await app.session.screenshot());
      throw e;
    }
    await page.clickTab('Procedure Steps');
    await waitFor('the steps after the restart', async () => {
      const steps = await page.listTexts('step-row');
      return steps.length === 2 ? steps : undefined;
    }, 30000).then((steps) => {
      expect(steps[0]).toContain('Medial parapatellar arthrotomy');
      expect(steps[1]).toContain('Distal femoral cut');
    });
    expect(await page.shows(note)).toBe(true);
    await page.clickTab('Implants');
    await waitFor('the guide after the restart', async () => ((await page.listTexts('guide')).some((t) => t.includes('kneeguide.pdf')) ? true : undefined), 30000);
  }, 200000);
});

describe('the post-op plan typed at speed', () => {
  const PLAN: [label: string, key: string, text: string][] = [
    ['Weight Bearing', 'weightbearing', 'Weight bearing as tolerated'],
    ['Brace', 'brace', 'None'],
    ['Physical Therapy', 'PT', 'Start day 0, twice daily'],
    ['DVT Prophylaxis', 'DVT', 'Aspirin 150 mg daily for 6 weeks'],
    ['Follow-up Schedule', 'followup', '2 weeks, 6 weeks, 3 months'],
    ['Dressings', 'Dressings', 'Leave on until day 10'],
    ['Imaging', 'imaging', 'AP and lateral at 6 weeks'],
  ];
  const NOTES = 'Ice and elevate. Call if fever above 38.5.';
  const cloudPlan = (): Record<string, string> | undefined => {
    const [row] = rows(`select postop from public.sync_procedure_overrides where user_id = ${q(userId)} and id = 'tka__dr_ana' and not deleted`);
    return row ? (JSON.parse(row) as Record<string, string>) : undefined;
  };

  test('every field, left by Tab while the next is typed, keeps exactly its text after a restart', async () => {
    await page.clickTab('Post-Op');
    await page.typeFieldsWithTab(PLAN[0][0], PLAN.map(([, , text]) => text));
    await page.typeFieldsWithTab('Notes', [NOTES]);
    // The last leave-save carries the whole plan; its push shows it reached the vault.
    await waitFor('the plan in the cloud', async () => (cloudPlan()?.notes !== undefined ? true : undefined), 30000);

    await app.close();
    app = await SelvaneApp.launch({ home, env: env() });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await openProcedure();
    await page.clickTab('Post-Op');
    await page.waitForText('Physical Therapy');
    const shown: Record<string, string> = {};
    for (const [label, key] of PLAN) shown[key] = await page.fieldValue(label);
    shown.notes = await page.fieldValue('Notes');
    expect(shown).toEqual({ ...Object.fromEntries(PLAN.map(([, key, text]) => [key, text])), notes: NOTES });
    expect(cloudPlan()).toEqual(shown);
  }, 200000);
});

describe('screenshots', () => {
  test('every tab at 1400x900 and 1024x700', async () => {
    // Some content, so the pictures show filled tabs.
    await page.clickTab('Pearls & Pitfalls');
    await page.typeAndEnter('Add pearl or pitfall...', 'Release the deep MCL in small steps');
    await page.clickTab('Implants');
    await page.typeAndEnter('Implant name...', 'Femoral component, cruciate retaining');
    await page.clickTab('Case Cart');
    await page.typeAndEnter('Add instrument or supply...', 'Oscillating saw');
    await page.clickTab('Post-Op');
    await page.typeAndEnter('Weight Bearing', 'As tolerated with a walker');
    await page.clickTab('Positioning');
    await page.clickPositionThumbnail('Supine With Bump');
    for (const tab of TABS) {
      await app.session.setWindowRect({ width: 1400, height: 900 });
      await page.clickTab(tab);
      await sleep(300);
      const slug = tab.toLowerCase().replace(/[^a-z]+/g, '-');
      await shoot(`tab-${slug}`, 1400, 900);
      await shoot(`tab-${slug}`, 1024, 700);
    }
    await app.session.setWindowRect({ width: 1400, height: 900 });
  }, 200000);
});
