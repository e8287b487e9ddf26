// Which address each research service gets: a test's override, the shell's
// run-time value, the build's, else the public service.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SERVICES, researchServices, serviceUrl, setServiceOverrides } from './services';

describe('serviceUrl', () => {
  it.each([
    ['nothing set: the public service', {}, undefined, 'https://api.crossref.org'],
    ['the build setting, trailing "/" dropped', { VITE_SELVANE_CROSSREF_URL: 'http://127.0.0.1:9000/' }, undefined, 'http://127.0.0.1:9000'],
    ['the run-time value wins over the build', { VITE_SELVANE_CROSSREF_URL: 'http://b.test' }, { crossrefUrl: 'http://127.0.0.1:9100' }, 'http://127.0.0.1:9100'],
    ['a run-time value that is no web address is passed over', { VITE_SELVANE_CROSSREF_URL: 'http://b.test' }, { crossrefUrl: 'file:///etc' }, 'http://b.test'],
    ['a build value that is no address falls back to the public one', { VITE_SELVANE_CROSSREF_URL: 'crossref' }, { crossrefUrl: 42 }, 'https://api.crossref.org'],
  ])('%s', (_name, env, runtime, expected) => expect(serviceUrl('crossrefUrl', env, runtime)).toBe(expected));

  it('an override for tests comes first and is undone', () => {
    const undo = setServiceOverrides({ eutilsUrl: 'http://127.0.0.1:1' });
    expect(serviceUrl('eutilsUrl', {}, { eutilsUrl: 'http://127.0.0.1:2' })).toBe('http://127.0.0.1:1');
    undo();
    expect(researchServices({}, {})).toEqual(DEFAULT_SERVICES);
  });
});
