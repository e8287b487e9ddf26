// @vitest-environment jsdom
// Who holds a field, and the life of one claim: the clock, the heartbeat and
// what is announced on release and unmount, in program and personal scope.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PresenceEntry } from '../../lib/realtime';
import { initialStoreFields, useStore } from '../../store';
import { mount, unmountAll } from '../../ui/testing/dom';
import { EDIT_LOCK_STALE_MS, findFieldLockHolder, useFieldEditLock, type FieldEditLock } from './editLock';
import { lockFieldFor } from './lockFields';

const NOW = 1_000_000;
const entry = (userId: string, name: string, target: Partial<NonNullable<PresenceEntry['editing']>> | null): PresenceEntry => ({
  userId,
  name,
  at: 0,
  editing: target ? ({ entity: 'procedure', entityId: '42', field: 'f', ...target } as PresenceEntry['editing']) : null,
});

describe('findFieldLockHolder', () => {
  const cases: [string, PresenceEntry[], Partial<Parameters<typeof findFieldLockHolder>[0]>, string | null][] = [
    ['a claim exactly 120,000 ms old still locks', [entry('u2', 'Bo', { at: NOW - 120_000 })], {}, 'Bo'],
    ['one 120,001 ms old no longer locks', [entry('u2', 'Bo', { at: NOW - 120_001 })], {}, null],
    ['the user’s own claim never locks', [entry('me', 'Me', { at: NOW })], {}, null],
    ['of two claims the earliest `at` wins', [entry('u3', 'Cy', { at: NOW - 10 }), entry('u2', 'Bo', { at: NOW - 500 })], {}, 'Bo'],
    ['a numeric entity id matches the same id as text', [entry('u2', 'Bo', { at: NOW })], { entityId: 42 }, 'Bo'],
    ['another entity id does not', [entry('u2', 'Bo', { at: NOW })], { entityId: 43 }, null],
    ['another field does not', [entry('u2', 'Bo', { at: NOW, field: 'g' })], {}, null],
    ['another entity kind does not', [entry('u2', 'Bo', { at: NOW, entity: 'surgeon' })], {}, null],
    ['a claim without a field (only on the procedure) does not', [entry('u2', 'Bo', { at: NOW, field: null })], {}, null],
    ['a missing `at` counts as 0: long stale', [entry('u2', 'Bo', { at: undefined })], {}, null],
    ['a missing `at` sorts first when within staleMs', [entry('u3', 'Cy', { at: 5 }), entry('u2', 'Bo', { at: undefined })], { now: 10 }, 'Bo'],
    ['no field asked: null', [entry('u2', 'Bo', { at: NOW })], { field: null }, null],
    ['nobody editing', [entry('u2', 'Bo', null)], {}, null],
  ];
  it.each(cases)('%s', (_what, presence, over, expected) => {
    const holder = findFieldLockHolder({ presence, entity: 'procedure', entityId: '42', field: 'f', selfId: 'me', now: NOW, ...over });
    expect(holder?.name ?? null).toBe(expected);
  });
  it('the stale limit is two minutes', () => expect(EDIT_LOCK_STALE_MS).toBe(120_000));
});

describe('lock field ids', () => {
  it.each([
    [{ kind: 'setup' } as const, 's1', 's1:setup'],
    [{ kind: 'draping' } as const, null, ':draping'],
    [{ kind: 'shared', field: 'indications' } as const, 's1', 'shared:indications'],
    [{ kind: 'step', id: 9, index: 2 } as const, 's1', 'step:9'],
    [{ kind: 'step', index: 2 } as const, 's1', 'step:2'],
    [{ kind: 'instrument', id: 5, index: 0 } as const, 's1', 's1:instrument:5'],
    [{ kind: 'instrument', id: null, index: 3 } as const, 's1', 's1:instrument:3'],
    [{ kind: 'implant', id: 7 } as const, 's1', 's1:implant:7'],
    [{ kind: 'xray', field: 'xray_postop_notes' } as const, 's1', 's1:xray_postop_notes'],
  ])('%o for %s is %s', (place, surgeon, id) => expect(lockFieldFor(place, surgeon)).toBe(id));
});

describe('the life of a claim', () => {
  let lock: FieldEditLock;
  const announced = vi.fn();
  function Probe({ entityId = 'p1', field = 's1:setup' }: { entityId?: string; field?: string }) {
    lock = useFieldEditLock({ entity: 'procedure', entityId, field });
    return <span>{lock.lockedBy?.name ?? 'free'}</span>;
  }

  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    announced.mockReset();
    useStore.setState({
      ...initialStoreFields(),
      activeScope: 'workspace',
      activeWorkspaceId: 'w1',
      authUser: { id: 'me', email: 'me@example.test', name: 'Me', role: 'surgeon' },
      setEditingTarget: announced,
    });
  });
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
  });

  it('claims with the field and a fresh time, beats every 40,000 ms while held, and releases to the procedure alone', () => {
    mount(<Probe />);
    act(() => lock.claim());
    act(() => lock.claim()); // already held here: nothing more
    expect(announced.mock.calls).toEqual([[{ entity: 'procedure', entityId: 'p1', field: 's1:setup', at: NOW }]]);
    act(() => void vi.advanceTimersByTime(40_000));
    expect(announced).toHaveBeenLastCalledWith({ entity: 'procedure', entityId: 'p1', field: 's1:setup', at: NOW + 40_000 });
    act(() => void vi.advanceTimersByTime(40_000));
    expect(announced).toHaveBeenCalledTimes(3);
    act(() => lock.release());
    expect(announced).toHaveBeenLastCalledWith({ entity: 'procedure', entityId: 'p1' });
    act(() => void vi.advanceTimersByTime(120_000));
    expect(announced).toHaveBeenCalledTimes(4);
  });

  it('unmounting or moving to another procedure while held announces the old procedure without a field', () => {
    const view = mount(<Probe entityId="p1" />);
    act(() => lock.claim());
    view.rerender(<Probe entityId="p2" />);
    expect(announced).toHaveBeenLastCalledWith({ entity: 'procedure', entityId: 'p1' });
    act(() => lock.claim());
    view.unmount();
    expect(announced).toHaveBeenLastCalledWith({ entity: 'procedure', entityId: 'p2' });
  });

  it('a field another member claimed is locked until the clock finds the claim stale; claiming it does nothing', () => {
    useStore.setState({ workspacePresence: [entry('u2', 'Bo', { entityId: 'p1', field: 's1:setup', at: NOW - 110_000 })] });
    const view = mount(<Probe />);
    expect(view.container.textContent).toBe('Bo');
    act(() => lock.claim());
    expect(announced).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(15_000));
    expect(view.container.textContent).toBe('free');
  });

  it('outside program scope nothing is locked and nothing announced', () => {
    useStore.setState({
      activeScope: 'personal',
      workspacePresence: [entry('u2', 'Bo', { entityId: 'p1', field: 's1:setup', at: NOW })],
    });
    const view = mount(<Probe />);
    expect(view.container.textContent).toBe('free');
    act(() => lock.claim());
    act(() => lock.release());
    view.unmount();
    expect(announced).not.toHaveBeenCalled();
  });
});
