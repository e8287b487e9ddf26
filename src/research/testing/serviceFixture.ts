/**
 * A loopback stand-in for the outside research services (E-utilities,
 * Crossref, Gemini, …): node:http on 127.0.0.1 with an ephemeral port,
 * answering the CORS preflight as the real services do so that a page in a
 * web view can call it, and logging every request it receives.
 *
 * Routes are set per test: a path (without query) maps to a reply, or to a
 * function of the request that gives one. A reply can also cut its body
 * short, to show what a dropped connection does to the caller.
 */
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface FixtureRequest {
  method: string;
  /** The path as received, still encoded, without the query. */
  path: string;
  /** The query text after "?", as received ("" without one). */
  query: string;
  headers: IncomingMessage['headers'];
  body: string;
}

export interface FixtureReply {
  status?: number;
  /** A JSON value (sent as JSON) or a text (sent as it is). */
  json?: unknown;
  text?: string;
  contentType?: string;
  /** Send only the first half of the body, then drop the connection. */
  cut?: boolean;
}

/** A function may answer later (a promise), to hold a reply back. */
export type FixtureRoute = FixtureReply | ((request: FixtureRequest) => FixtureReply | Promise<FixtureReply>);

export interface ServiceFixture {
  /** "http://127.0.0.1:<port>" */
  url: string;
  /** Every request but preflights, in arrival order. */
  requests: FixtureRequest[];
  /** Preflight requests (OPTIONS), in arrival order. */
  preflights: FixtureRequest[];
  route(path: string, reply: FixtureRoute): void;
  clearRoutes(): void;
  /** Forgets the logged requests. */
  reset(): void;
  close(): Promise<void>;
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Authorization, x-goog-api-key',
  'Access-Control-Max-Age': '600',
};

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function send(res: ServerResponse, reply: FixtureReply): void {
  const body = reply.json !== undefined ? JSON.stringify(reply.json) : (reply.text ?? '');
  const type = reply.contentType ?? (reply.json !== undefined ? 'application/json' : 'text/plain; charset=utf-8');
  const bytes = Buffer.from(body, 'utf8');
  res.writeHead(reply.status ?? 200, { ...CORS, 'Content-Type': type, 'Content-Length': String(bytes.length) });
  if (reply.cut) {
    res.write(bytes.subarray(0, Math.floor(bytes.length / 2)));
    res.socket?.destroy();
    return;
  }
  res.end(bytes);
}

/** Starts a fixture on a free loopback port. */
export async function startServiceFixture(): Promise<ServiceFixture> {
  const routes = new Map<string, FixtureRoute>();
  const requests: FixtureRequest[] = [];
  const preflights: FixtureRequest[] = [];

  const server: Server = createServer((req, res) => {
    void (async () => {
      const raw = req.url ?? '/';
      const q = raw.indexOf('?');
      const request: FixtureRequest = {
        method: req.method ?? 'GET',
        path: q < 0 ? raw : raw.slice(0, q),
        query: q < 0 ? '' : raw.slice(q + 1),
        headers: req.headers,
        body: await readBody(req),
      };
      if (request.method === 'OPTIONS') {
        preflights.push(request);
        res.writeHead(204, CORS);
        res.end();
        return;
      }
      requests.push(request);
      const route = routes.get(request.path);
      if (!route) {
        send(res, { status: 404, json: { error: `no route for ${request.path}` } });
        return;
      }
      send(res, await (typeof route === 'function' ? route(request) : route));
    })().catch(() => res.destroy());
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    preflights,
    route: (path, reply) => void routes.set(path, reply),
    clearRoutes: () => routes.clear(),
    reset: () => {
      requests.length = 0;
      preflights.length = 0;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** A loopback address on which nothing listens (the port of a fixture just closed). */
export async function closedPortUrl(): Promise<string> {
  const f = await startServiceFixture();
  await f.close();
  return f.url;
}
