// What the window's title names, view by view.
import { describe, expect, it } from 'vitest';
import type { Procedure } from '../../db';
import { windowTitleOf } from './windowTitle';

const procedures = [{ id: 'tka', name: 'Total Knee Arthroplasty' }, { id: 'blank', name: '   ' }] as Procedure[];
const state = (over: Partial<Parameters<typeof windowTitleOf>[0]>) =>
  windowTitleOf({ activeNav: 'procedures', selectedProcId: null, procedures, selectedEvidenceProcId: null, selectedVideoProcId: null, ...over });

describe('the window title', () => {
  it.each([
    [{ selectedProcId: 'tka' }, 'Total Knee Arthroplasty — Selvane'],
    [{ activeNav: 'favorites' as const, selectedProcId: 'tka' }, 'Total Knee Arthroplasty — Selvane'],
    [{ selectedProcId: null }, 'Procedures — Selvane'],
    [{ selectedProcId: 'gone' }, 'Procedures — Selvane'],
    [{ selectedProcId: 'blank' }, 'Procedures — Selvane'],
    [{ activeNav: 'settings' as const, selectedProcId: 'tka' }, 'Settings — Selvane'],
    [{ activeNav: 'files' as const }, 'Templates — Selvane'],
    [{ activeNav: 'evidence' as const }, 'Evidence Library — Selvane'],
    [{ activeNav: 'evidence' as const, selectedEvidenceProcId: 'tka' }, 'Total Knee Arthroplasty — Selvane'],
    [{ activeNav: 'videos' as const, selectedVideoProcId: 'tka' }, 'Total Knee Arthroplasty — Selvane'],
    [{ activeNav: 'notes' as const }, 'Notes — Selvane'],
  ])('%o reads %s', (over, title) => {
    expect(state(over)).toBe(title);
  });
});
