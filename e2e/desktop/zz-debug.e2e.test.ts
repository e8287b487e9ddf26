import { mkdirSync, writeFileSync } from 'node:fs';
import { test } from 'vitest';
import { startCloud } from '../../cloud/tests/helpers/cloud';
import { SelvaneApp, makeTempHome } from '../harness';
import { solidPng } from '../fixtures/pngFixtures';
import { MediaGalleryPage } from '../pages';

test('debug', async () => {
  const picked = `/tmp/selvane-gallery-dbg${process.pid}`;
  mkdirSync(picked, { recursive: true });
  writeFileSync(`${picked}/knee-ap.png`, solidPng(320, 200, [200, 60, 60]));
  const cloud = await startCloud();
  const home = makeTempHome();
  const app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1' } });
  try {
    const { email, password } = await cloud.account('gallery');
    const g = await MediaGalleryPage.open(app, { email, password });
    console.log('proc', await g.store('return [s.selectedProcId, s.authUser?.id];'));
    const answer = app.invoke('plugin:dialog|open', { options: { multiple: false, filters: [{ name: 'Images', extensions: ['png', 'jpg'] }] } });
    const { FileDialog } = await import('../pages');
    await (await FileDialog.waitFor(app)).choose(`${picked}/knee-ap.png`);
    console.log('answer', JSON.stringify(await answer));
    await g.add(`${picked}/knee-ap.png`);
    await new Promise((r) => setTimeout(r, 5000));
    console.log('rows', JSON.stringify(await g.rows()), await app.evaluate("return document.querySelector('.media-gallery button').textContent"));
    const steps = await app.evaluateAsync(`const inv = (c, a) => window.ipcBridge.invoke(c, a).then((v) => JSON.stringify(v), (e) => 'ERR ' + String(e?.message ?? e));
      const out = [];
      out.push(await inv('plugin:fs|stat', { path: args[0] }));
      const root = await window.ipcBridge.invoke('plugin:path|resolve_directory', { directory: 15 });
      out.push(root);
      const folder = await window.ipcBridge.invoke('plugin:path|join', { paths: [root, 'procedure_media', 'x', 'y'] });
      out.push(await inv('plugin:fs|mkdir', { path: folder, options: { recursive: true } }));
      out.push(await inv('plugin:fs|copy_file', { fromPath: args[0], toPath: folder + '/1_k.png' }));
      out.push(await inv('plugin:fs|read_file', { path: folder + '/1_k.png' }).then((t) => t.slice(0, 30)));
      return out;`, `${picked}/knee-ap.png`);
    console.log('steps', JSON.stringify(steps));
    console.log('console', app.consoleMessages().filter((m) => !m.includes('Dovel') && !m.includes('migration')).join('\n'));
  } finally {
    await app.close();
    home.remove();
    await cloud.stop();
  }
}, 120000);
