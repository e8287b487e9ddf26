/**
 * The reference form of the evidence screens. The procedure tab edits the
 * notes as plain text; the library views edit them as rich text (HTML).
 */
import type { CSSProperties, ReactNode } from 'react';
import { RichTextArea } from '../../ui/richtext/RichTextArea';
import { EVIDENCE_LEVELS, type EvidenceForm } from '../records';
import { serviceUrl } from '../services';
import { evidenceLibraryStyles as S } from './styles';

export type ReferenceFormVariant = 'tab' | 'library' | 'section';

interface FormTexts {
  addTitle: string;
  title: string;
  authors: string;
  journal: string;
  yearMax?: number;
}

const TEXTS: Record<ReferenceFormVariant, FormTexts> = {
  tab: { addTitle: 'Add Reference', title: 'Article or study title', authors: 'Kestrin J, Faddon B, et al.', journal: 'J Bone Joint Surg Am' },
  library: { addTitle: 'New Reference', title: 'Article or study title', authors: 'Kestrin J, et al.', journal: 'J Bone Joint Surg Am' },
  section: { addTitle: 'New Reference', title: 'Study title...', authors: 'Last F, Last F...', journal: 'Journal name', yearMax: 4 },
};

export interface ReferenceFormProps {
  variant: ReferenceFormVariant;
  form: EvidenceForm;
  editing: boolean;
  onChange: (form: EvidenceForm) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

function Field({ label, wide, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <label style={{ gridColumn: wide ? '1 / -1' : undefined, minWidth: 0 }}>
      <span style={S.label}>{label}</span>
      {children}
    </label>
  );
}

export function ReferenceForm({ variant, form, editing, onChange, onSubmit, onCancel }: ReferenceFormProps) {
  const texts = TEXTS[variant];
  const set = (member: keyof EvidenceForm) => (value: string) => onChange({ ...form, [member]: value });
  const text = (member: keyof EvidenceForm, placeholder: string, maxLength?: number) => (
    <input type="text" style={S.input} value={form[member]} placeholder={placeholder} maxLength={maxLength} onChange={(e) => set(member)(e.target.value)} />
  );
  const notesStyle: CSSProperties = { ...S.input, minHeight: 70, resize: 'vertical', fontFamily: 'inherit' };
  return (
    <div style={S.form} data-reference-form="">
      <div style={S.formTitle}>{editing ? 'Edit Reference' : texts.addTitle}</div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10 }}>
        <Field label="Title *" wide>
          {text('title', texts.title)}
        </Field>
        <Field label="Authors">{text('authors', texts.authors)}</Field>
        <Field label="Journal">{text('journal', texts.journal)}</Field>
        <Field label="Year">
          {/* A year is digits only: letters typed or pasted are refused, not stored. */}
          <input
            type="text"
            inputMode="numeric"
            style={S.input}
            value={form.year}
            placeholder="2024"
            maxLength={texts.yearMax ?? 4}
            onChange={(e) => set('year')(e.target.value.replace(/\D/g, '').slice(0, texts.yearMax ?? 4))}
          />
        </Field>
        <Field label="Evidence Level">
          <select style={S.input} value={form.level} onChange={(e) => set('level')(e.target.value)}>
            <option value="">Select level...</option>
            {EVIDENCE_LEVELS.map((l) => (
              <option key={l} value={l}>
                {l}
              </option>
            ))}
          </select>
        </Field>
        <Field label="URL / DOI" wide>
          {text('url', `${serviceUrl('pubmedUrl')}/...`)}
        </Field>
        <Field label="Notes / Summary" wide>
          {variant === 'tab' ? (
            <textarea rows={3} spellCheck style={notesStyle} value={form.notes} placeholder="Key findings, clinical relevance..." onChange={(e) => set('notes')(e.target.value)} />
          ) : (
            <RichTextArea rows={3} value={form.notes} placeholder="Key findings, clinical relevance..." onChange={set('notes')} style={{ minHeight: 70, background: 'var(--bg-white)' }} />
          )}
        </Field>
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 12 }}>
        <button type="button" className="btn btn-sm" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary btn-sm" disabled={!form.title.trim()} onClick={onSubmit}>
          {editing ? 'Update' : 'Add Reference'}
        </button>
      </div>
    </div>
  );
}
