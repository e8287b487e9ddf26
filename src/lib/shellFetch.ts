/**
 * A `fetch` over the shell's HTTP family (plugin:http|fetch, fetch_send,
 * fetch_read_body), for the platforms where the cloud clients must not use
 * the web view's own fetch. Failures reject with a TypeError, as fetch does,
 * so the sync code sees a network failure in both roads alike.
 */
import { invoke as bridgeInvoke } from '../platform/bridge';
import type { HttpClientConfig, HttpResponseHead } from '../platform/commands';

/** The three family commands the adapter needs (injectable for tests). */
export interface HttpFamily {
  fetch(config: HttpClientConfig): Promise<number>;
  send(rid: number): Promise<HttpResponseHead>;
  readBody(rid: number): Promise<ArrayBuffer | number[]>;
  cancel(rid: number): Promise<unknown>;
}

export const nativeHttpFamily: HttpFamily = {
  fetch: (clientConfig) => bridgeInvoke('plugin:http|fetch', { clientConfig }),
  send: (rid) => bridgeInvoke('plugin:http|fetch_send', { rid }),
  readBody: (rid) => bridgeInvoke('plugin:http|fetch_read_body', { rid }),
  cancel: (rid) => bridgeInvoke('plugin:http|fetch_cancel', { rid }),
};

// Statuses whose responses carry no body (the Response constructor refuses one).
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

function networkError(e: unknown): TypeError {
  const text = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
  return new TypeError(`Load failed: ${text}`, { cause: e });
}

function abortError(): DOMException {
  return new DOMException('The request was aborted.', 'AbortError');
}

function bytesOf(chunk: ArrayBuffer | number[]): Uint8Array {
  return chunk instanceof ArrayBuffer ? new Uint8Array(chunk) : Uint8Array.from(chunk);
}

export function createShellFetch(family: HttpFamily = nativeHttpFamily): typeof fetch {
  return async function shellFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const request = new Request(input, init);
    const signal = init?.signal ?? request.signal;
    if (signal?.aborted) throw abortError();
    const body = request.method === 'GET' || request.method === 'HEAD' ? null : new Uint8Array(await request.arrayBuffer());
    const headers: [string, string][] = [];
    request.headers.forEach((value, name) => headers.push([name, value]));
    const config: HttpClientConfig = {
      method: request.method,
      url: request.url,
      headers,
      data: body && body.byteLength > 0 ? Array.from(body) : null,
    };

    let rid: number;
    try {
      rid = await family.fetch(config);
    } catch (e) {
      throw networkError(e);
    }
    let done = false;
    const cancel = () => {
      if (done) return;
      done = true;
      family.cancel(rid).catch(() => undefined);
    };
    signal?.addEventListener('abort', cancel, { once: true });

    let head: HttpResponseHead;
    try {
      head = await family.send(rid);
    } catch (e) {
      cancel();
      throw signal?.aborted ? abortError() : networkError(e);
    }
    if (signal?.aborted) throw abortError();

    const stream = NULL_BODY.has(head.status)
      ? null
      : new ReadableStream<Uint8Array>({
          async pull(controller) {
            try {
              const bytes = bytesOf(await family.readBody(rid));
              const last = bytes[bytes.length - 1] === 1;
              if (bytes.length > 1) controller.enqueue(bytes.slice(0, bytes.length - 1));
              if (last || bytes.length === 0) {
                done = true;
                controller.close();
              }
            } catch (e) {
              done = true;
              controller.error(signal?.aborted ? abortError() : networkError(e));
            }
          },
          cancel,
        });
    if (!stream) cancel();
    const response = new Response(stream, {
      status: head.status,
      statusText: head.statusText,
      headers: head.headers,
    });
    // A Response made here has no url; the client reads it for redirects.
    Object.defineProperty(response, 'url', { value: head.url || request.url });
    return response;
  };
}
