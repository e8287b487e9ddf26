// Recognising YouTube addresses, with the hosts taken from the service
// settings: the default public hosts and a loopback stand-in whose port and
// dots must match exactly.
import { afterEach, describe, expect, it } from 'vitest';
import { setServiceOverrides } from '../services';
import { videoWindowOptions } from './videoWindow';
import { videoUrlPlaceholder, youtubeEmbedAddress, youtubeHosts, youtubeVideoId } from './youtube';

let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
});

describe('youtubeVideoId with the default hosts', () => {
  it.each([
    // form 1: the watch page
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['http://m.youtube.com/watch?v=abc', 'abc'],
    ['youtube.com/watch?v=abc', 'abc'],
    ['https://www.youtube.com/watch?feature=share&v=abc123&t=5', 'abc123'],
    ['https://www.youtube.com/watch?v=first&list=x&v=second', 'second'],
    ['https://www.youtube.com/watch?v=first&v=second&t=1', 'second'],
    ['https://www.youtube.com/watch?v=id#t=30', 'id#t=30'],
    ['https://www.youtube.com/watch?v=a%20b', 'a%20b'],
    ['https://www.youtube.com/watch?v=', null],
    ['https://www.youtube.com/watch?v=&t=4', null],
    ['https://www.youtube.com/watch?xv=abc', null],
    ['https://www.youtube.com/watch?feature=share', null],
    // form 2: the short link
    ['https://youtu.be/xyz', 'xyz'],
    ['https://youtu.be/xyz?t=30', 'xyz'],
    ['https://youtu.be/xyz&feature=share', 'xyz'],
    ['https://youtu.be/xyz/more', 'xyz/more'],
    ['https://youtu.be/', null],
    // form 3: the embed page
    ['https://www.youtube.com/embed/emb1?start=10', 'emb1'],
    // form 4: the shorts page
    ['https://www.youtube.com/shorts/sh1?feature=share', 'sh1'],
    ['https://www.youtube.com/shorts/', null],
    // the order of the forms: the watch page wins over a short link standing later
    ['https://www.youtube.com/watch?v=w1&u=https://youtu.be/s1', 'w1'],
    // case and dots
    ['https://www.YouTube.com/watch?v=abc', null],
    ['https://www.youtubexcom/watch?v=abc', null],
    ['https://youtuxbe/abc', null],
    // the privacy-enhanced host itself holds no main domain
    ['https://www.youtube-nocookie.com/embed/abc', null],
    ['https://vimeo.com/12345', null],
    ['', null],
  ])('%s → %s', (url, id) => {
    expect(youtubeVideoId(url)).toBe(id);
  });

  it('answers null for a missing address', () => {
    expect(youtubeVideoId(undefined)).toBeNull();
    expect(youtubeVideoId(null)).toBeNull();
  });
});

describe('hosts from the settings', () => {
  it('uses a loopback main and short host, port included, and no longer the public ones', () => {
    undo = setServiceOverrides({ youtubeUrl: 'http://127.0.0.1:4567', youtubeShortUrl: 'http://127.0.0.1:4568', youtubeEmbedUrl: 'http://127.0.0.1:4569' });
    expect(youtubeHosts()).toEqual({ main: '127.0.0.1:4567', short: '127.0.0.1:4568' });
    expect(
      [
        'http://127.0.0.1:4567/watch?v=loop',
        'http://127.0.0.1:4568/short',
        'http://127.0.0.1:4567/embed/e?x=1',
        'http://127.0.0.1:4567/shorts/s',
        'http://127.0.0.1x4567/watch?v=dots',
        'http://127.0.0.1:45678/watch?v=longer-port',
        'https://www.youtube.com/watch?v=public',
      ].map((u) => youtubeVideoId(u)),
    ).toEqual(['loop', 'short', 'e', 's', null, null, null]);
    expect(youtubeEmbedAddress('loop')).toBe('http://127.0.0.1:4569/embed/loop?autoplay=1');
  });

  it('strips only a leading "www." from the main host, and the placeholder puts it back', () => {
    expect(youtubeHosts().main).toBe('youtube.com');
    expect(videoUrlPlaceholder()).toBe('https://www.youtube.com/watch?v=… or any video URL');
    expect(youtubeEmbedAddress('abc')).toBe('https://www.youtube-nocookie.com/embed/abc?autoplay=1');
  });
});

describe('the player window options', () => {
  it.each([
    ['Knee video', 'Knee video'],
    ['', 'YouTube'],
    [undefined, 'YouTube'],
  ])('title %j → %j, the address as stored', (title, shown) => {
    const url = 'https://www.youtube.com/watch?v=abc&t=5';
    expect(videoWindowOptions(url, title, 1700000000123)).toEqual({
      label: 'yt_1700000000123',
      url,
      title: shown,
      width: 1024,
      height: 640,
      resizable: true,
      center: true,
    });
  });
});
