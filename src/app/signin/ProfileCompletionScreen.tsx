/** The gate shown while the signed-in account lacks a name, a role or one of the two consents. */
import { useState, type FormEvent } from 'react';
import { useStore } from '../../store';
import { errorText } from '../errorText';
import { openSitePage } from '../sitePages';
import { PROFILE_ROLES, PROFILE_SUBSPECIALTIES, splitFullName } from './profileOptions';

interface ProfileForm {
  first: string;
  last: string;
  role: string;
  subspecialty: string;
  institution: string;
  terms: boolean;
  disclaimer: boolean;
}

/** The first failing check of the form, in the order the user reads it; null when it may be saved. */
export function profileFormError(f: ProfileForm): string | null {
  if (!f.first.trim()) return 'Please enter your first name.';
  if (!f.last.trim()) return 'Please enter your last name.';
  if (!f.role) return 'Please select your role.';
  if (!f.terms) return 'You must agree to the Terms of Service.';
  if (!f.disclaimer) return 'You must agree to the Medical Disclaimer.';
  return null;
}

export function ProfileCompletionScreen() {
  const draft = useStore((s) => s.profileDraft);
  const email = useStore((s) => s.authUser?.email ?? '');
  const [form, setForm] = useState<ProfileForm>(() => {
    const { first, last } = splitFullName(draft?.name);
    return {
      first,
      last,
      role: draft?.role ?? '',
      subspecialty: draft?.subspecialty ?? '',
      institution: draft?.institution ?? '',
      terms: false,
      disclaimer: false,
    };
  });
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const set = <K extends keyof ProfileForm>(key: K, value: ProfileForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const problem = profileFormError(form);
    if (problem) {
      setError(problem);
      return;
    }
    setError('');
    setSaving(true);
    try {
      await useStore.getState().saveProfile({
        name: `${form.first.trim()} ${form.last.trim()}`,
        role: form.role,
        subspecialty: form.subspecialty,
        institution: form.institution,
      });
    } catch (e) {
      setError(errorText(e, 'Could not save your profile. Please try again.'));
      setSaving(false);
    }
  };

  return (
    <div className="profile-page">
      <div className="profile-column">
        <form className="card profile-card" onSubmit={submit} noValidate aria-labelledby="profile-title">
          <p className="profile-eyebrow">One more step</p>
          <h1 id="profile-title" className="profile-title">Finish setting up your account</h1>
          <p className="profile-intro">
            {email && `Signed in as ${email}. `}We just need a few details before you get started.
          </p>
          {error && <p className="form-error" role="alert">{error}</p>}
          <div className="form-row">
            <label className="form-field">
              <span>First name</span>
              <input value={form.first} autoComplete="given-name" onChange={(e) => set('first', e.target.value)} />
            </label>
            <label className="form-field">
              <span>Last name</span>
              <input value={form.last} autoComplete="family-name" onChange={(e) => set('last', e.target.value)} />
            </label>
          </div>
          <label className="form-field">
            <span>Role</span>
            <select value={form.role} onChange={(e) => set('role', e.target.value)}>
              <option value="" disabled>
                Select your role…
              </option>
              {PROFILE_ROLES.map((r) => (
                <option key={r} value={r}>
                  {r}
                </option>
              ))}
            </select>
          </label>
          <label className="form-field">
            <span>
              Subspecialty <em className="form-optional">(optional)</em>
            </span>
            <select value={form.subspecialty} onChange={(e) => set('subspecialty', e.target.value)}>
              <option value="">Select…</option>
              {PROFILE_SUBSPECIALTIES.map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </select>
          </label>
          <label className="form-field">
            <span>
              Institution <em className="form-optional">(optional)</em>
            </span>
            <input
              value={form.institution}
              placeholder="e.g. St. Mary's Medical Center"
              autoComplete="organization"
              onChange={(e) => set('institution', e.target.value)}
            />
          </label>
          <div className="profile-consents">
            <label className="form-check">
              <input type="checkbox" checked={form.terms} onChange={(e) => set('terms', e.target.checked)} />
              <span>
                I agree to the{' '}
                <button type="button" className="link-button" onClick={() => openSitePage('terms')}>
                  Terms of Service
                </button>
                .
              </span>
            </label>
            <label className="form-check">
              <input type="checkbox" checked={form.disclaimer} onChange={(e) => set('disclaimer', e.target.checked)} />
              <span>
                I have read the{' '}
                <button type="button" className="link-button" onClick={() => openSitePage('disclaimer')}>
                  Medical Disclaimer
                </button>{' '}
                and understand Selvane does not provide medical advice.
              </span>
            </label>
          </div>
          <button type="submit" className="btn btn-primary profile-submit" disabled={saving}>
            {saving ? 'Saving…' : 'Continue to Selvane'}
          </button>
        </form>
        <button type="button" className="btn btn-ghost profile-signout" onClick={() => void useStore.getState().logout()}>
          Sign out instead
        </button>
      </div>
    </div>
  );
}
