// @vitest-environment jsdom
// A keystroke in a sidebar list's search redraws that list, not the sidebar
// frame around it (the profile header stands for the frame here).
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Surgeon } from '../../db/types';
import { useStore } from '../../store';
import { allByRole, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { Sidebar } from './Sidebar';

const frame = vi.hoisted(() => ({ draws: 0 }));
vi.mock('./ProfileHeader', () => ({
  ProfileHeader: () => {
    frame.draws += 1;
    return null;
  },
}));

afterEach(unmountAll);

describe('sidebar list search', () => {
  it('a keystroke in the surgeon search redraws the list only, and the text stays when the panel comes back', () => {
    const surgeons = ['Ana Lee', 'Ben Ode', 'Cara Lee'].map((name, i) => ({ id: `dr_${i}`, name, role: 'surgeon', subspecialty_ids: [] }) as unknown as Surgeon);
    resetStore({ activeNav: 'surgeons', surgeons, subspecialties: [] });
    mount(<Sidebar />);
    act(() => document.querySelector<HTMLElement>('[aria-label="Surgeons"] [aria-expanded="false"]')!.click());
    const input = () => document.querySelector<HTMLInputElement>('input[aria-label="Surgeon search"]')!;
    const before = frame.draws;
    typeInto(input(), 'le');
    typeInto(input(), 'lee');
    expect(allByRole('treeitem').map((e) => e.querySelector('.side-surgeon-name')?.textContent)).toEqual(['Ana Lee', 'Cara Lee']);
    expect(frame.draws).toBe(before);
    act(() => useStore.setState({ activeNav: 'procedures' }));
    act(() => useStore.setState({ activeNav: 'surgeons' }));
    expect(input().value).toBe('lee');
  });
});
