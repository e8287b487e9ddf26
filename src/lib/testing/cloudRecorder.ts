/**
 * Test helper: a `fetch` for the cloud client that records every REST
 * request it is given and answers as the service would (201/204), or with a
 * scripted failure. For the shape of the requests the push functions send;
 * what the service does with them is tested against selvane-cloud.
 */
export interface RecordedRequest {
  method: string;
  table: string;
  /** Query parameters (filters, on_conflict, columns). */
  /** The query; a key given twice (two filters on one column) holds both values joined by "&". */
  params: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
}

export interface ScriptedAnswer {
  status: number;
  body?: unknown;
}

export interface CloudRecorder {
  fetch: typeof fetch;
  requests: RecordedRequest[];
  /** The next requests (in order) get these answers instead of success. */
  failNext(...answers: (ScriptedAnswer | 'network')[]): void;
  clear(): void;
}

function paramsOf(search: URLSearchParams): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of search) out[k] = k in out ? `${out[k]}&${v}` : v;
  return out;
}

export function cloudRecorder(): CloudRecorder {
  const requests: RecordedRequest[] = [];
  const script: (ScriptedAnswer | 'network')[] = [];
  const recorder: CloudRecorder = {
    requests,
    failNext: (...answers) => void script.push(...answers),
    clear: () => {
      requests.length = 0;
      script.length = 0;
    },
    fetch: async (input: RequestInfo | URL, init?: RequestInit) => {
      const req = new Request(input, init);
      const url = new URL(req.url);
      const text = req.method === 'GET' || req.method === 'HEAD' ? '' : await req.text();
      const headers: Record<string, string> = {};
      req.headers.forEach((v, k) => (headers[k] = v));
      requests.push({
        method: req.method,
        table: url.pathname.replace(/^\/rest\/v1\//, ''),
        params: paramsOf(url.searchParams),
        headers,
        body: text ? JSON.parse(text) : undefined,
      });
      const next = script.shift();
      if (next === 'network') throw new TypeError('Load failed');
      if (next) {
        return new Response(JSON.stringify(next.body ?? {}), {
          status: next.status,
          headers: { 'content-type': 'application/json' },
        });
      }
      return new Response(null, { status: req.method === 'POST' ? 201 : 204 });
    },
  };
  return recorder;
}
