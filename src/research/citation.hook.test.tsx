// @vitest-environment jsdom
// The reference forms' look-up steps around autoFillCitation, against the
// loopback stand-in of Crossref.
import { act, useEffect } from 'react';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { mount, unmountAll } from '../ui/testing/dom';
import { useCitationAutofill, type CitationAutofill } from './citation';
import type { EvidenceForm } from './records';
import { setServiceOverrides } from './services';
import { startServiceFixture, type ServiceFixture } from './testing/serviceFixture';

let fixture: ServiceFixture;
let undo: () => void;
beforeAll(async () => {
  fixture = await startServiceFixture();
  fixture.route('/works/10.1000%2Ffound', { json: { message: { title: ['Found'], author: [{ family: 'Kestrin', given: 'J' }] } } });
  fixture.route('/works/10.1000%2Fbare', { json: { message: { 'container-title': ['Only a journal'] } } });
  undo = setServiceOverrides({ crossrefUrl: fixture.url });
});
afterAll(async () => {
  undo();
  unmountAll();
  await fixture.close();
});

const MESSAGE = 'Could not auto-fill. Please fill in manually.';

function Probe({ onHook }: { onHook: (hook: CitationAutofill) => void }) {
  const hook = useCitationAutofill(MESSAGE);
  useEffect(() => {
    onHook(hook);
  });
  return <span>{hook.fetching ? 'Fetching…' : 'idle'}</span>;
}

it.each<[string, string, string, string | null]>([
  ['a record with a title', '  10.1000/found ', '', 'Found'],
  ['a record with neither title nor authors', '10.1000/bare', MESSAGE, ''],
  ['a DOI the service has no record of: the message, no title', 'https://doi.org/10.1000/unknown', MESSAGE, ''],
  ['no link to look up: the text as title, no message', 'https://example.org/x', '', 'https://example.org/x'],
  ['a blank input does nothing', '   ', '', null],
])('%s', async (_name, input, message, title) => {
  const out: { hook?: CitationAutofill } = {};
  const view = mount(<Probe onHook={(h) => (out.hook = h)} />);
  act(() => out.hook!.setMessage('old message'));
  const applied: EvidenceForm[] = [];
  let running: Promise<void>;
  act(() => {
    running = out.hook!.fetchCitation(input, (r) => applied.push(r));
  });
  if (title !== null) expect(view.container.textContent).toBe('Fetching…');
  await act(async () => running);
  expect(view.container.textContent).toBe('idle');
  expect(applied.map((r) => r.title)).toEqual(title === null ? [] : [title]);
  expect(out.hook!.message).toBe(title === null ? 'old message' : message);
  if (title !== null) expect(applied[0].url).toBe(input.trim());
});
