/**
 * Test helper: a stand-in for the Anthropic Messages API on a loopback port.
 * It records every request and answers from a script of replies (a text
 * reply when the script is empty); a request can be held until the test
 * lets it through.
 */
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  /** The body as sent. */
  raw: string;
  /** The body parsed (null when it was no JSON). */
  body: {
    model?: unknown;
    max_tokens?: unknown;
    system?: unknown;
    messages?: { role: string; content: string }[];
  } | null;
}

export interface ScriptedReply {
  status: number;
  /** A value sent as JSON, or a text sent as it is. */
  body: unknown;
}

export interface Held {
  /** Resolves when the held request has arrived. */
  arrived: Promise<SeenRequest>;
  /** Lets the held request have its reply. */
  release(): void;
}

export interface FakeMessagesApi {
  /** The address to hand out as the API's base URL. */
  readonly url: string;
  readonly seen: SeenRequest[];
  /** Replaces the script: the next requests get these replies, in order. */
  script(...replies: ScriptedReply[]): void;
  /** Holds the next request until `release`. */
  holdNext(): Held;
  reset(): void;
  stop(): Promise<void>;
}

/** A 200 reply whose first content block holds the text. */
export const textReply = (text: string): ScriptedReply => ({
  status: 200,
  body: { id: 'msg_1', type: 'message', role: 'assistant', content: [{ type: 'text', text }], stop_reason: 'end_turn' },
});

/** A 200 reply without a text block. */
export const emptyReply = (): ScriptedReply => ({
  status: 200,
  body: { id: 'msg_2', type: 'message', role: 'assistant', content: [], stop_reason: 'end_turn' },
});

/** An API error reply with the service's error body. */
export const apiError = (status: number, message: string, type = 'authentication_error'): ScriptedReply => ({
  status,
  body: { type: 'error', error: { type, message } },
});

export async function startFakeMessagesApi(): Promise<FakeMessagesApi> {
  const seen: SeenRequest[] = [];
  let replies: ScriptedReply[] = [];
  let held: { gate: Promise<void>; arrived: (r: SeenRequest) => void } | null = null;

  const server: Server = createServer((req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (d: string) => (raw += d));
    req.on('end', () => {
      let body: SeenRequest['body'];
      try {
        body = JSON.parse(raw) as SeenRequest['body'];
      } catch {
        body = null;
      }
      const request: SeenRequest = { method: req.method ?? '', path: req.url ?? '', headers: req.headers, raw, body };
      seen.push(request);
      const reply = replies.shift() ?? textReply('ok');
      const hold = held;
      held = null;
      const send = () => {
        const text = typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
        res.writeHead(reply.status, { 'content-type': 'application/json' });
        res.end(text);
      };
      if (!hold) return send();
      hold.arrived(request);
      void hold.gate.then(send);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}`,
    seen,
    script: (...next) => {
      replies = [...next];
    },
    holdNext() {
      let release!: () => void;
      let arrived!: (r: SeenRequest) => void;
      const gate = new Promise<void>((r) => (release = r));
      const arrival = new Promise<SeenRequest>((r) => (arrived = r));
      held = { gate, arrived };
      return { arrived: arrival, release };
    },
    reset() {
      seen.length = 0;
      replies = [];
      held = null;
    },
    stop: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** A loopback port that nothing listens on (found free, then closed again). */
export async function closedLoopbackPort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address() as AddressInfo;
  await new Promise<void>((resolve) => probe.close(() => resolve()));
  return port;
}
