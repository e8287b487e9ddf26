// @vitest-environment jsdom
// The read-only strip against the store's refused-write stamp, on fake timers.
import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { mount, unmountAll } from '../ui/testing/dom';
import { useStore } from '../store';
import { READ_ONLY_NOTICE_TEXT, ReadOnlyNotice } from './ReadOnlyNotice';

beforeEach(() => {
  vi.useFakeTimers();
  useStore.setState({ readOnlyBlockedAt: 0 });
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

type Step = ['refuse' | 'wait', number, boolean];

it.each<[string, Step[]]>([
  ['nothing shows at start', [['wait', 10_000, false]]],
  ['one refused write shows it for 4,000 ms', [['refuse', 0, true], ['wait', 3999, true], ['wait', 1, false]]],
  ['a second refusal 3,000 ms later keeps it until 4,000 ms after that one', [
    ['refuse', 0, true], ['wait', 3000, true], ['refuse', 0, true], ['wait', 3999, true], ['wait', 1, false],
  ]],
  ['a refusal after it has hidden shows it again for 4,000 ms', [
    ['refuse', 0, true], ['wait', 4000, false], ['wait', 500, false], ['refuse', 0, true], ['wait', 3999, true], ['wait', 1, false],
  ]],
])('%s', (_name, steps) => {
  const view = mount(<ReadOnlyNotice />);
  for (const [kind, ms, shown] of steps) {
    act(() => {
      if (kind === 'refuse') useStore.setState({ readOnlyBlockedAt: Date.now() });
      else vi.advanceTimersByTime(ms);
    });
    const strip = view.container.querySelector('[role="status"]');
    expect(strip !== null).toBe(shown);
    if (strip) expect(strip.textContent).toBe(READ_ONLY_NOTICE_TEXT);
  }
});
