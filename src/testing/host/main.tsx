/**
 * The test build's host page: mounts one component on its own so end-to-end
 * tests can drive it in the real window before any screen shows it.
 *
 * Every `*.host.tsx` file in src/ default-exports a component taking
 * `{ params: URLSearchParams }`; the page at `test-host.html#<Name>?a=1`
 * mounts the file named `<Name>.host.tsx` with those parameters. The page is
 * only part of builds made with SELVANE_TEST_HOSTS=1.
 */
import { StrictMode, Suspense, lazy, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import '../../styles/index.css';

export interface HostProps {
  params: URLSearchParams;
}

const modules = import.meta.glob<{ default: ComponentType<HostProps> }>('/src/**/*.host.tsx');

function hostFor(name: string): ComponentType<HostProps> | null {
  const key = Object.keys(modules).find((path) => path.endsWith(`/${name}.host.tsx`));
  return key ? lazy(modules[key]) : null;
}

const hash = window.location.hash.replace(/^#/, '');
const [name, query = ''] = hash.split('?', 2);
const Host = hostFor(decodeURIComponent(name));
const root = document.getElementById('root')!;
document.body.dataset.host = name;

createRoot(root).render(
  <StrictMode>
    {Host ? (
      <Suspense fallback={<div data-host-loading="">Loading host…</div>}>
        <Host params={new URLSearchParams(query)} />
      </Suspense>
    ) : (
      <div role="alert">No test host named “{name}”. Known: {Object.keys(modules).map((p) => p.split('/').pop()).join(', ')}</div>
    )}
  </StrictMode>,
);
