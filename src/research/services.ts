/**
 * Addresses of the outside services the research screens talk to. Each is a
 * build setting (VITE_SELVANE_…) with the public service as its default;
 * inside the desktop shell a run-time value handed to the page in
 * window.__SELVANE_RUNTIME__.services takes precedence, so a test run points
 * them at loopback without a rebuild. Only paths and query keys live in the
 * modules that call the services.
 *
 * The DOI resolver is not here: it is the one setting of src/lib/links.ts,
 * shared with every screen that opens a DOI.
 */
import { shellRuntime } from '../lib/cloud';

export interface ResearchServices {
  /** NCBI E-utilities base ("/entrez/eutils/…" follows). */
  eutilsUrl: string;
  /** PubMed's web site; its host also recognises pasted article links. */
  pubmedUrl: string;
  /** Crossref REST API base ("/works/…" follows). */
  crossrefUrl: string;
  /** Gemini generateContent API base. */
  geminiUrl: string;
  /** Where the user makes a Gemini key. */
  geminiConsoleUrl: string;
  /** Where the user makes an Anthropic key. */
  anthropicConsoleUrl: string;
  /** Open Evidence web site. */
  openEvidenceUrl: string;
  /** YouTube's main site. */
  youtubeUrl: string;
  /** YouTube's short-link site. */
  youtubeShortUrl: string;
  /** The privacy-enhanced embedded player. */
  youtubeEmbedUrl: string;
  /** The favicon service the Links page shows site icons from ("/s2/favicons" follows). */
  faviconUrl: string;
}

export type ServiceName = keyof ResearchServices;

export const DEFAULT_SERVICES: Readonly<ResearchServices> = Object.freeze({
  eutilsUrl: 'https://eutils.ncbi.nlm.nih.gov',
  pubmedUrl: 'https://pubmed.ncbi.nlm.nih.gov',
  crossrefUrl: 'https://api.crossref.org',
  geminiUrl: 'https://generativelanguage.googleapis.com',
  geminiConsoleUrl: 'https://aistudio.google.com',
  anthropicConsoleUrl: 'https://console.anthropic.com',
  openEvidenceUrl: 'https://www.openevidence.com',
  youtubeUrl: 'https://www.youtube.com',
  youtubeShortUrl: 'https://youtu.be',
  youtubeEmbedUrl: 'https://www.youtube-nocookie.com',
  faviconUrl: 'https://www.google.com',
});

/** The build setting of each service. */
export const SERVICE_ENV_KEYS: Readonly<Record<ServiceName, string>> = Object.freeze({
  eutilsUrl: 'VITE_SELVANE_EUTILS_URL',
  pubmedUrl: 'VITE_SELVANE_PUBMED_URL',
  crossrefUrl: 'VITE_SELVANE_CROSSREF_URL',
  geminiUrl: 'VITE_SELVANE_GEMINI_URL',
  geminiConsoleUrl: 'VITE_SELVANE_GEMINI_CONSOLE_URL',
  anthropicConsoleUrl: 'VITE_SELVANE_ANTHROPIC_CONSOLE_URL',
  openEvidenceUrl: 'VITE_SELVANE_OPEN_EVIDENCE_URL',
  youtubeUrl: 'VITE_SELVANE_YOUTUBE_URL',
  youtubeShortUrl: 'VITE_SELVANE_YOUTUBE_SHORT_URL',
  youtubeEmbedUrl: 'VITE_SELVANE_YOUTUBE_EMBED_URL',
  faviconUrl: 'VITE_SELVANE_FAVICON_URL',
});

type Env = Record<string, string | undefined>;
type RuntimeServices = Partial<Record<ServiceName, unknown>>;

const buildEnv = (): Env => ((import.meta as { env?: Env }).env ?? {}) as Env;
const runtimeServices = (): RuntimeServices | undefined =>
  (shellRuntime() as { services?: RuntimeServices } | undefined)?.services;

// Set by tests (and by nothing else) to point the services at a fixture.
let overrides: Partial<ResearchServices> = {};

/** An http(s) address without its trailing "/", or "" when the value is not one. */
function usableAddress(value: unknown): string {
  if (typeof value !== 'string') return '';
  const text = value.trim().replace(/\/+$/, '');
  if (!text) return '';
  try {
    const url = new URL(text);
    return url.protocol === 'https:' || url.protocol === 'http:' ? text : '';
  } catch {
    return '';
  }
}

/** One service's address: a test's override, the shell's run-time value, the build's, else the public default. */
export function serviceUrl(name: ServiceName, env: Env = buildEnv(), runtime: RuntimeServices | undefined = runtimeServices()): string {
  return (
    usableAddress(overrides[name]) ||
    usableAddress(runtime?.[name]) ||
    usableAddress(env[SERVICE_ENV_KEYS[name]]) ||
    DEFAULT_SERVICES[name]
  );
}

/** Every service's address. */
export function researchServices(env?: Env, runtime?: RuntimeServices): ResearchServices {
  const all = {} as ResearchServices;
  for (const name of Object.keys(DEFAULT_SERVICES) as ServiceName[]) all[name] = serviceUrl(name, env, runtime ?? runtimeServices());
  return all;
}

/** The host name (with port, when it has one) of a service, as links to it are written. */
export function serviceHost(name: ServiceName): string {
  return new URL(serviceUrl(name)).host;
}

/** Points services elsewhere until reset; for tests. Returns the function that undoes it. */
export function setServiceOverrides(next: Partial<ResearchServices>): () => void {
  const before = overrides;
  overrides = { ...overrides, ...next };
  return () => {
    overrides = before;
  };
}
