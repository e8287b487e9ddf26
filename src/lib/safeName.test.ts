import { describe, expect, it } from 'vitest';
import { suggestedSaveName } from './safeName';

describe('suggestedSaveName', () => {
  it.each([
    ['Knee protocol.pdf', 'Knee protocol.pdf'],
    ['Épaule – protocole.docx', 'Épaule – protocole.docx'],
    ['~/.config/autostart/Knee protocol.desktop', 'Knee protocol.desktop'],
    ['../../.bashrc', 'bashrc'],
    ['C:\\Users\\me\\Startup\\run.bat', 'run.bat'],
    ['~', 'download'],
    ['..', 'download'],
    ['', 'download'],
    ['a\nb\u0007c\u009b.pdf', 'abc.pdf'],
    [`${'x'.repeat(400)}.pdf`, `${'x'.repeat(196)}.pdf`],
  ])('%j is proposed as %j', (given, proposed) => {
    expect(suggestedSaveName(given)).toBe(proposed);
  });

  it('falls back to the given name when nothing is left, and takes no other value than a text', () => {
    expect(suggestedSaveName('/', 'paper.pdf')).toBe('paper.pdf');
    expect(suggestedSaveName(null)).toBe('download');
  });
});
