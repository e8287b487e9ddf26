// @vitest-environment jsdom
// The OR checklist over the store: what each card shows for a procedure's
// content, and what a tick asks of the store.
import { afterEach, describe, expect, it } from 'vitest';
import type { ProcedureOverride, ProcedureStep } from '../../db/types';
import { byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { procedure, resetStore } from '../../ui/testing/store';
import { useStore } from '../../store';
import { OrChecklist } from './OrChecklist';
import { dedupePostopEntries, positioningRows, stepProgress } from './orModel';

afterEach(unmountAll);

const step = (n: number, text: string, extra: Partial<ProcedureStep> = {}) =>
  ({ id: n, step_number: n, step_text: text, is_critical: 0, is_highlighted: 0, comment: '', ...extra }) as ProcedureStep;
const override = (fields: Partial<ProcedureOverride>) => ({ procedure_id: 'tka', surgeon_id: 'dr_ana', postop: {}, ...fields }) as ProcedureOverride;

function open(fields: Parameters<typeof resetStore>[0] = {}) {
  resetStore({ procedures: [procedure('tka', 'Total Knee')], selectedProcId: 'tka', activeSurgeonId: 'dr_ana', mode: 'or', ...fields });
  return mount(<OrChecklist />).container;
}
const text = (c: HTMLElement, selector: string) => c.querySelector(selector)?.textContent ?? null;

describe('progress', () => {
  it.each([
    [3, [0, 1], '2 / 3 steps complete', '67%', false],
    [0, [], '0 / 0 steps complete', '0%', false],
    [3, [0, 1, 2], '3 / 3 steps complete', '100%', true],
    [2, [1, 5], '1 / 2 steps complete', '50%', false],
  ])('%i steps with %j ticked read "%s" and %s', (total, ticked, line, percent, green) => {
    const c = open({
      steps: Array.from({ length: total }, (_, i) => step(i + 1, `Step ${i + 1}`)),
      checkedSteps: Object.fromEntries(ticked.map((i) => [i, true])),
    });
    expect(text(c, '.or-progress-count')).toBe(line);
    expect(text(c, '.or-progress-percent')).toBe(percent);
    expect(c.querySelector('.or-progress-percent')!.classList.contains('done')).toBe(green);
    expect((c.querySelector('.or-progress-fill') as HTMLElement).style.width).toBe(percent);
  });

  it('a tick left over from a removed step does not count', () => {
    expect(stepProgress({ 0: true, 7: true }, 2)).toEqual({ ticked: 1, total: 2, percent: 50, complete: false });
  });
});

describe('steps', () => {
  it('ticking the second by its box and the fourth by its text marks [false,true,false,true], struck and faded', () => {
    const c = open({ steps: ['Incision', 'Exposure', 'Cuts', 'Closure'].map((t, i) => step(i + 1, t)) });
    click(byRole('checkbox', 'Step 2: Exposure'));
    click([...c.querySelectorAll('.or-step-text')].find((e) => e.textContent === 'Closure')!);
    const { steps, checkedSteps } = useStore.getState();
    expect(steps.map((_, i) => Boolean(checkedSteps[i]))).toEqual([false, true, false, true]);
    const rows = [...c.querySelectorAll('.or-step')];
    expect(rows.map((r) => r.classList.contains('ticked'))).toEqual([false, true, false, true]);
    expect(byRole('checkbox', 'Step 2: Exposure').textContent).toBe('✓');
    click(byRole('checkbox', 'Step 2: Exposure'));
    expect(useStore.getState().checkedSteps[1]).toBe(false);
  });

  it('shows "CRITICAL", "★" and the note box of a step', () => {
    const c = open({ steps: [step(1, 'Cuts', { is_critical: 1, is_highlighted: 1, comment: 'Protect the MCL' })] });
    const row = c.querySelector('.or-step')!;
    expect(row.className).toBe('or-step critical highlighted');
    expect(row.textContent).toContain('CRITICAL');
    expect(row.textContent).toContain('★');
    expect(text(c, '.or-step-note')).toBe('NOTEProtect the MCL');
  });

  it('without steps says so and still shows the TXA tracker and the reference gallery', () => {
    const c = open({ steps: [] });
    expect(c.textContent).toContain('No steps added yet.');
    expect(c.querySelector('.txa-tracker[data-variant="or"]')).not.toBeNull();
    expect(c.querySelector('section[aria-label="Step Reference Images"]')).not.toBeNull();
  });
});

describe('banner and positioning', () => {
  it('shows "—" for an unknown procedure and indications as plain text only when set', () => {
    let c = open({ procedures: [], sharedContent: null });
    expect(text(c, '.or-banner')).toBe('PROCEDURE—');
    unmountAll();
    c = open({ sharedContent: { indications: '<p>Pain &amp; <b>stiffness</b></p>' } as never });
    expect(text(c, '.or-banner .indications')).toBe('INDICATIONSPain & stiffness');
  });

  it.each([
    ['a custom picture', { selected_position: 'custom_42' }, [['Position', 'Custom Position'], ['Tourniquet', 'No Tourniquet']]],
    ['a named position, fluoroscopy set', { selected_position: 'Supine', fluoroscopy: 'C-arm left' }, [['Position', 'Supine'], ['Tourniquet', 'No Tourniquet']]],
    ['table, bumps and extras', { table_type: 'Jackson', bump_type: 'Hip bump', positioning_extras: 'Arm board' }, [['Table', 'Jackson'], ['Bumps', 'Hip bump'], ['Extras', 'Arm board'], ['Tourniquet', 'No Tourniquet']]],
    ['a tourniquet with a sterility', { tourniquet: 1, tourniquet_sterile: 'Sterile' }, [['Tourniquet', 'Tourniquet — Sterile']]],
    ['a tourniquet without one', { tourniquet: 1, tourniquet_sterile: '' }, [['Tourniquet', 'Tourniquet']]],
  ])('%s', (_, fields, expected) => {
    const rows = positioningRows(override(fields as Partial<ProcedureOverride>));
    expect(rows.map((r) => [r.label, r.value])).toEqual(expected);
    expect(rows.at(-1)!.danger).toBe(Boolean((fields as { tourniquet?: number }).tourniquet));
  });

  it('draws the set-up as sanitized HTML, the tourniquet in red, and never fluoroscopy', () => {
    const c = open({
      override: override({ setup: 'Supine<br>Bump<script>alert(1)</script>', tourniquet: 1, fluoroscopy: 'C-arm left' }),
    });
    const card = document.querySelector('section[aria-label="Patient Positioning"]')!;
    expect(card.querySelector('.or-html')!.innerHTML).toBe('Supine<br>Bump');
    expect(card.querySelector('.or-info-value.danger')!.textContent).toBe('Tourniquet');
    expect(card.textContent).not.toContain('C-arm');
    expect(card.textContent).not.toContain('No positioning details added.');
    expect(c.textContent).toContain('No draping notes added.');
  });

  it('with nothing set shows the tourniquet row and "No positioning details added."', () => {
    open({ override: null });
    expect(document.querySelector('section[aria-label="Patient Positioning"]')!.textContent).toBe('Patient PositioningTourniquetNo TourniquetNo positioning details added.');
  });
});

describe('post-op plan', () => {
  it('labels the entries the checklist way, once per key, and shows the operative note with its line breaks', () => {
    const c = open({
      override: override({
        postop: { followup: '2 weeks', FollowUp: 'ignored', PT: '', pt: 'Day 0', imaging: 'X-ray', DVT: '' },
        operative_note: 'Line one\nLine two',
      }),
    });
    const boxes = [...c.querySelectorAll('.or-postop-box')].map((b) => [b.children[0].textContent, b.children[1].textContent]);
    expect(boxes).toEqual([
      ['Follow-up', '2 weeks'],
      ['pt', 'Day 0'],
      ['imaging', 'X-ray'],
    ]);
    expect(text(c, '.or-note')).toBe('Line one\nLine two');
  });

  it('an empty plan reads "No post-op plan entered."; a plan of blanks shows no box and no such line', () => {
    let c = open({ override: override({ postop: {} }) });
    expect(c.textContent).toContain('No post-op plan entered.');
    unmountAll();
    c = open({ override: override({ postop: { brace: '' } }) });
    expect(c.textContent).not.toContain('No post-op plan entered.');
    expect(c.querySelectorAll('.or-postop-box')).toHaveLength(0);
  });

  it('an earlier blank entry gives way to a later filled one of the same key', () => {
    expect(dedupePostopEntries({ Brace: '', brace: 'Hinged', notes: 'x' })).toEqual([
      ['brace', 'Hinged'],
      ['notes', 'x'],
    ]);
  });
});
