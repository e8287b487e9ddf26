// The video screens' figures: youtubeVideoId over 10,000 addresses; the
// library home (derivation alone, and drawn) over 1,000 procedures, 5,000
// links and 2,000 video rows (goal < 100 ms); a keystroke in the Videos
// tab's search over 300 links and 100 videos (goal < 16 ms); and a 150 MB
// browser pick: time to the vault row and the peak memory on the way.
import '../../src/research/videos/testing/videoDom';
import { act, createElement as h } from 'react';
import { afterEach, it, vi } from 'vitest';
import { mount, typeInto, unmountAll } from '../../src/ui/testing/dom';
import * as db from '../../src/db';
import type { CustomSection, MediaItem, Subspecialty, VideoLibraryRow } from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { stageBrowserVideo } from '../../src/research/files';
import { deriveLibraryHome } from '../../src/research/library/derive';
import { VideosLibraryHome } from '../../src/research/library/LibraryHome';
import { freshVideoVault, settle } from '../../src/research/videos/testing/videoTesting';
import { VideosTab } from '../../src/research/videos/VideosTab';
import { youtubeVideoId } from '../../src/research/videos/youtube';
import { cancelPendingEdits, useStore } from '../../src/store';
import { figure, measure } from '../text/input';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
afterEach(() => {
  unmountAll();
  cancelPendingEdits();
});

function addresses(n: number): string[] {
  const forms = [
    (i: number) => `https://www.youtube.com/watch?v=vid${i}`,
    (i: number) => `https://m.youtube.com/watch?feature=share&list=PL${i}&v=vid${i}&t=${i % 60}`,
    (i: number) => `https://youtu.be/short${i}?t=30`,
    (i: number) => `https://www.youtube.com/embed/emb${i}?start=10`,
    (i: number) => `https://www.youtube.com/shorts/sh${i}`,
    (i: number) => `https://vimeo.com/${i}`,
    (i: number) => `https://example.org/videos/knee-approach-${i}.mp4?quality=1080p&autoplay=0`,
  ];
  return Array.from({ length: n }, (_, i) => forms[i % forms.length](i));
}

function homeData() {
  const subspecialties = Array.from({ length: 20 }, (_, i) => ({ id: `sub${i}`, name: `Specialty ${i}`, sort_order: i })) as Subspecialty[];
  const procedures = Array.from({ length: 1000 }, (_, i) => ({ id: `p${i}`, name: `Procedure number ${i}`, subspecialty_id: `sub${i % 20}` }));
  const libraryData: VideoLibraryRow[] = procedures.map((p, i) => ({
    procedure_id: p.id,
    procedure_name: p.name,
    subspecialty_id: p.subspecialty_id,
    video_links: Array.from({ length: 5 }, (_, k) => ({ id: i * 10 + k, url: `https://youtu.be/${i}_${k}`, title: `Link ${k}` })),
  }));
  const media = Array.from({ length: 2000 }, (_, i) => ({ id: i + 1, procedure_id: `p${i % 1000}`, context: 'video', file_name: `v${i}.mp4` }) as MediaItem);
  const customSections = Array.from({ length: 30 }, (_, i) => ({ id: `cs_${i}`, name: `Section ${i}`, section_type: 'video', sort_order: i }) as CustomSection);
  return { subspecialties, procedures, libraryData, media, customSections };
}

it('prints the video figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);

  const urls = addresses(10_000);
  figure('youtubeVideoId: 10,000 addresses', measure(() => urls.forEach((u) => youtubeVideoId(u)), 30));

  const data = homeData();
  figure('home derivation: 1,000 procs, 5,000 links', measure(() => deriveLibraryHome(data, 'video_links', ''), 30));
  figure('home derivation, searching "number 9"', measure(() => deriveLibraryHome(data, 'video_links', 'number 9'), 30));
  const props = {
    subspecialties: data.subspecialties,
    procedures: data.procedures,
    libraryData: data.libraryData,
    allVideoMedia: data.media,
    customSections: data.customSections,
    customSectionCounts: {},
    onSelectProc: () => undefined,
    onSelectCustomSection: () => undefined,
    librarySearch: '',
    setLibrarySearch: () => undefined,
  };
  figure(
    'home drawn (mount + unmount)',
    measure(() => {
      const m = mount(h(VideosLibraryHome, props));
      m.unmount();
    }, 20),
  );
  const shown = mount(h(VideosLibraryHome, props));
  let search = '';
  figure(
    'home drawn again for a search keystroke',
    measure(() => {
      search = search ? '' : 'number 1';
      shown.rerender(h(VideosLibraryHome, { ...props, librarySearch: search }));
    }, 30),
  );
  shown.unmount();

  db.setMigrationLoader(repoMigrationLoader());
  await freshVideoVault();
  for (let i = 0; i < 100; i++) {
    await db.addMedia({ procedureId: 'tka', surgeonId: null, filePath: `/tmp/v${i}.mp4`, fileName: `Knee video ${i}.mp4`, context: 'video' });
  }
  const links = Array.from({ length: 300 }, (_, i) => ({ id: i, url: `https://www.youtube.com/watch?v=id${i}`, title: `Approach talk ${i}` }));
  useStore.setState({ selectedProcId: 'tka', activeSurgeonId: null, sharedContent: { procedure_id: 'tka', video_links: links } as never });
  const { container } = mount(h(VideosTab));
  await settle();
  const field = container.querySelector('input[aria-label="Search videos"]') as HTMLInputElement;
  let n = 0;
  figure(
    'tab search keystroke: 300 links, 100 videos',
    measure(() => typeInto(field, ++n % 2 ? 'talk 1' : 'talk'), 40),
  );
  figure(
    'tab search keystroke, same rows shown',
    measure(() => typeInto(field, ++n % 2 ? 'talk ' : 'talk'), 40),
  );
  unmountAll();

  const size = 150 * 1024 * 1024;
  const file = new File([new Uint8Array(size)], 'long-case.mp4', { type: 'video/mp4' });
  const before = process.memoryUsage();
  let peak = before.rss;
  const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 5);
  const start = performance.now();
  const staged = await stageBrowserVideo(file);
  const id = await db.addMedia({ procedureId: 'tka', surgeonId: null, filePath: staged!.filePath, fileName: staged!.fileName, context: 'video' });
  const elapsed = performance.now() - start;
  clearInterval(sampler);
  peak = Math.max(peak, process.memoryUsage().rss);
  console.log(
    `[bench] 150 MB browser pick to its row (#${id})`.padEnd(52),
    `${elapsed.toFixed(0)} ms, peak RSS +${((peak - before.rss) / 1048576).toFixed(0)} MB over ${(before.rss / 1048576).toFixed(0)} MB`,
  );
  URL.revokeObjectURL(staged!.filePath);
  await act(async () => undefined);
});
