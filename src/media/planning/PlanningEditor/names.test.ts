// Names shown and written by the planning editor, including names that try to leave their folder.
import { describe, expect, it } from 'vitest';
import { planPictureName, planningDisplayName, plannedExportName, saveFailedText } from './names';

describe('planning names', () => {
  it.each<[string | null, string, string, string]>([
    ['1700000000000_knee AP.jpg', 'knee AP.jpg', 'knee_AP_plan.png', 'knee_AP_planned.png'],
    ['hip.png', 'hip.png', 'hip_plan.png', 'hip_planned.png'],
    ['', 'image', 'image_plan.png', 'image_planned.png'],
    [null, 'image', 'image_plan.png', 'image_planned.png'],
    ['123_.png', '.png', 'image_plan.png', 'image_planned.png'],
    ['../../x', '../../x', 'x_plan.png', 'x_planned.png'],
    ['..\\..\\evil.tar.gz', '..\\..\\evil.tar.gz', 'evil.tar_plan.png', 'evil.tar_planned.png'],
    ['no_digits_here.jpeg', 'no_digits_here.jpeg', 'no_digits_here_plan.png', 'no_digits_here_planned.png'],
  ])('%j → shown %j, plan %j, export %j', (fileName, shown, plan, planned) => {
    expect(planningDisplayName(fileName)).toBe(shown);
    expect(planPictureName(fileName)).toBe(plan);
    expect(plannedExportName(fileName)).toBe(planned);
  });

  it('keeps the ending of a very long name', () => {
    const name = plannedExportName(`${'a'.repeat(300)}.png`);
    expect(name.endsWith('_planned.png')).toBe(true);
    expect(name.length).toBeLessThanOrEqual(124);
  });

  it.each<[unknown, string]>([
    [new Error('image not ready'), 'Save failed — image not ready'],
    [new Error('x'.repeat(100)), `Save failed — ${'x'.repeat(80)}`],
    [new Error(''), 'Save failed'],
    ['toBlob failed', 'Save failed — toBlob failed'],
    [undefined, 'Save failed'],
  ])('%s → %j', (err, text) => {
    expect(saveFailedText(err)).toBe(text);
  });
});
