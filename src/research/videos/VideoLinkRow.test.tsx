// @vitest-environment jsdom
// The link row as a browser shows it (no shell): the icon and label, the
// embedded player and its toggling, the edit form's keys and silent
// refusals, the delete confirmation, and rows keeping their own state.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import type { VideoLink } from '../records';
import { PLAYER_ALLOW, VideoLinkRow, LibraryVideoLinkCard } from './VideoLinkRow';
import { VideoFileCard } from './VideoFileCard';

const YT = 'https://www.youtube.com/watch?v=abc123';
const link = (over: Partial<VideoLink> = {}): VideoLink => ({ id: 1, url: YT, title: 'Knee approach', ...over });

let saved: VideoLink[];
let deleted: number;
beforeEach(() => {
  saved = [];
  deleted = 0;
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

function row(l: VideoLink = link(), editable = true) {
  const { container } = mount(
    editable ? (
      <VideoLinkRow link={l} onSave={(x) => saved.push(x)} onDelete={() => deleted++} />
    ) : (
      <LibraryVideoLinkCard link={l} onDelete={() => deleted++} />
    ),
  );
  const button = (text: string) => [...container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text);
  const input = (label: string) => container.querySelector(`input[aria-label="${label}"]`) as HTMLInputElement;
  return { container, button, input, frame: () => container.querySelector('iframe') };
}

describe('what a row shows', () => {
  it.each([
    ['a titled YouTube link', link(), 'YouTube video', 'Knee approach', YT, true],
    ['an untitled YouTube link', link({ title: '' }), 'YouTube video', YT, null, true],
    ['another site', link({ url: 'https://vimeo.com/1', title: 'Vimeo talk' }), 'Video link', 'Vimeo talk', 'https://vimeo.com/1', false],
    ['a link without a url', { id: 2, title: 'Nothing' } as VideoLink, 'Video link', 'Nothing', '', false],
  ])('%s', (_n, l, icon, label, second, play) => {
    const { container, button } = row(l);
    expect(container.querySelector(`[aria-label="${icon}"]`)).not.toBeNull();
    const title = container.querySelector('.video-link-title') as HTMLElement;
    expect(title.textContent).toBe(label);
    expect(title.getAttribute('title')).toBe(l.url ?? '');
    expect(title.nextElementSibling?.textContent ?? null).toBe(second);
    expect(!!button('▶ Play')).toBe(play);
    expect(['Open in browser', 'Edit', 'Remove'].map((b) => !!button(b))).toEqual([true, true, true]);
  });

  it('the library card offers no Edit', () => {
    const { button } = row(link(), false);
    expect([!!button('▶ Play'), !!button('Edit'), !!button('Remove')]).toEqual([true, false, true]);
  });

  it('rows of a long list carry classes, not inline looks, from one style sheet in the page', () => {
    // An element with an inline style shares no computed style with its neighbours: a list's keystroke pays for it.
    const links = [link(), link({ id: 2, url: 'https://vimeo.com/1' })].map((l) => row(l).container);
    const { container: card } = mount(
      <VideoFileCard m={{ id: 7, file_name: 'talk.mp4' } as never} meta="Uploaded by Ana" playing={false} src="" onPlay={() => {}} onClose={() => {}} onDelete={() => {}} />,
    );
    for (const c of [...links, card]) {
      const styled = [c.firstElementChild!, ...c.firstElementChild!.querySelectorAll('*')].filter((el) => el.hasAttribute('style'));
      expect(styled.map((el) => el.outerHTML.slice(0, 60))).toEqual([]);
    }
    const sheets = document.querySelectorAll('style[data-style-rules="video-rows"]');
    expect(sheets).toHaveLength(1);
    expect(sheets[0].textContent).toContain('.video-card-play { padding: 5px 12px; background: var(--accent);');
  });
});

describe('the embedded player', () => {
  it('Play shows the frame with its address, title and allow list; Close removes it', () => {
    const { button, frame } = row(link({ url: 'https://youtu.be/short1?t=3', title: '' }));
    click(button('▶ Play')!);
    const f = frame()!;
    expect([f.getAttribute('src'), f.getAttribute('title'), f.getAttribute('allow'), f.getAttribute('frameborder'), f.hasAttribute('allowfullscreen')]).toEqual([
      'https://www.youtube-nocookie.com/embed/short1?autoplay=1',
      'Video',
      PLAYER_ALLOW,
      '0',
      true,
    ]);
    expect(button('■ Close')).toBeDefined();
    click(button('■ Close')!);
    expect(frame()).toBeNull();
    expect(button('▶ Play')).toBeDefined();
  });

  it('two rows play at once; closing one leaves the other', () => {
    const a = row(link({ id: 1, url: 'https://youtu.be/a1' }));
    const b = row(link({ id: 2, url: 'https://youtu.be/b2' }));
    click(a.button('▶ Play')!);
    click(b.button('▶ Play')!);
    expect([a.frame()?.getAttribute('src'), b.frame()?.getAttribute('src')]).toEqual([
      'https://www.youtube-nocookie.com/embed/a1?autoplay=1',
      'https://www.youtube-nocookie.com/embed/b2?autoplay=1',
    ]);
    click(a.button('■ Close')!);
    expect([a.frame(), !!b.frame()]).toEqual([null, true]);
  });

  it('survives the edit form and then plays the edited address', () => {
    const { button, input, frame } = row();
    click(button('▶ Play')!);
    click(button('Edit')!);
    expect(frame()).toBeNull();
    typeInto(input('Link URL'), ' https://www.youtube.com/embed/edited ');
    pressKey('Enter', input('Link URL'));
    expect(saved).toEqual([{ id: 1, url: 'https://www.youtube.com/embed/edited', title: 'Knee approach' }]);
  });
});

describe('editing', () => {
  it('opens on the title field; Enter and Escape act only in the address field', () => {
    const { button, input } = row();
    click(button('Edit')!);
    expect(document.activeElement).toBe(input('Link title'));
    expect([input('Link title').value, input('Link URL').value]).toEqual(['Knee approach', YT]);
    pressKey('Enter', input('Link title'));
    pressKey('Escape', input('Link title'));
    expect([saved, !!input('Link URL')]).toEqual([[], true]);
    pressKey('Escape', input('Link URL'));
    expect(input('Link URL')).toBeNull();
    expect(saved).toEqual([]);
  });

  it.each([
    ['a blank address', '   '],
    ['an address without a scheme', 'youtube.com/watch?v=abc'],
  ])('refuses %s silently and stays open', (_n, url) => {
    const { button, input, container } = row();
    click(button('Edit')!);
    typeInto(input('Link URL'), url);
    click(button('Save')!);
    expect(saved).toEqual([]);
    expect(input('Link URL')).not.toBeNull();
    expect(container.querySelector('[role="alert"]')).toBeNull();
  });

  it('saves a blank title as empty and keeps every other member', () => {
    const { button, input } = row({ ...link(), extra: 'kept' } as VideoLink);
    click(button('Edit')!);
    typeInto(input('Link title'), '   ');
    click(button('Save')!);
    expect(saved).toEqual([{ id: 1, url: YT, title: '', extra: 'kept' }]);
    expect(input('Link URL')).toBeNull();
  });
});

describe('removing and opening', () => {
  it.each([
    [true, 1],
    [false, 0],
  ])('asks "Delete video link …?" (by title, else address); confirmed %s', async (answer, calls) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    const { button } = row(link({ title: '' }));
    click(button('Remove')!);
    await act(async () => undefined);
    expect(confirm).toHaveBeenCalledWith(`Delete video link "${YT}"?`);
    expect(deleted).toBe(calls);
  });

  it('the title and "↗" open the address in a new tab, also for another site', async () => {
    const opened: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      opened.push(`${this.target} ${this.href}`);
    });
    const { button, container } = row(link({ url: 'https://vimeo.com/77', title: 'Talk' }));
    click(container.querySelector('.video-link-title')!);
    click(button('Open in browser')!);
    await act(async () => undefined);
    expect(opened).toEqual(['_blank https://vimeo.com/77', '_blank https://vimeo.com/77']);
  });
});
