// @vitest-environment jsdom
// The procedure template dialog acts on the procedure its field shows: a
// procedure the chosen surgeon's specialties hide from the list is no choice.
import { afterEach, describe, expect, it } from 'vitest';
import type { Procedure, Surgeon } from '../../db';
import { byRole, mount, unmountAll } from '../../ui/testing/dom';
import { ProcedureTemplateDialog } from './ProcedureTemplateDialog';

const procedures: Procedure[] = [
  { id: 'tka', name: 'Total Knee', subspecialty_id: 'knee', cpt_codes: '[]' },
  { id: 'hip_scope', name: 'Hip Scope', subspecialty_id: 'hip', cpt_codes: '[]' },
];
const kneeSurgeon: Surgeon = { id: 'dr_ana', name: 'Ana', role: 'surgeon', primary_specialty_id: 'knee', subspecialty_ids: ['knee'] };

afterEach(() => unmountAll());

describe('ProcedureTemplateDialog', () => {
  it('the open procedure outside the surgeon\'s specialties is not the one exported', () => {
    mount(
      <ProcedureTemplateDialog procedures={procedures} surgeons={[kneeSurgeon]} selectedProcId="hip_scope" activeSurgeonId="dr_ana" initialStep="exportSetup" onClose={() => undefined} />,
    );
    const field = document.querySelector('select[aria-label="Procedure"]') as HTMLSelectElement;
    expect(field.value).toBe('');
    expect((byRole('button', '⬆ Export JSON') as HTMLButtonElement).disabled).toBe(true);
  });
});
