import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

let cloud: CloudServer;
let a: TestAccount;
let b: TestAccount;
const bucket = 'brisdel-media';

beforeAll(async () => {
  cloud = await startCloud();
  a = await cloud.account('a');
  b = await cloud.account('b');
});
afterAll(async () => {
  await cloud?.stop();
});

const bytes = (text: string) => new TextEncoder().encode(text);

describe('uploads', () => {
  it('overwrites with upsert and keeps the content type; refuses a second plain upload', async () => {
    const path = `${a.id}/proc/pictures/1_x-ray.png`;
    const up = await a.client.storage.from(bucket).upload(path, bytes('first'), { contentType: 'image/png', upsert: true });
    expect(up.error).toBeNull();
    expect(up.data?.path).toBe(path);
    const again = await a.client.storage.from(bucket).upload(path, bytes('second!'), { contentType: 'image/png', upsert: true });
    expect(again.error).toBeNull();
    const plain = await a.client.storage.from(bucket).upload(path, bytes('third'), { contentType: 'image/png' });
    expect(plain.error).not.toBeNull();
    const dl = await a.client.storage.from(bucket).download(path);
    expect(await dl.data?.text()).toBe('second!');
    expect(dl.data?.type).toBe('image/png');
  });

  it('accepts a Blob sent as a form', async () => {
    const path = `${a.id}/notes/notes/2_doc.pdf`;
    const blob = new Blob([bytes('%PDF-1.4 test')], { type: 'application/pdf' });
    const up = await a.client.storage.from(bucket).upload(path, blob, { upsert: true, contentType: 'application/pdf' });
    expect(up.error).toBeNull();
    const dl = await a.client.storage.from(bucket).download(path);
    expect(await dl.data?.text()).toBe('%PDF-1.4 test');
  });

  it("refuses another account's path, unsafe paths and anonymous uploads, writing nothing", async () => {
    const path = `${a.id}/proc/pictures/evil.png`;
    const r = await b.client.storage.from(bucket).upload(path, bytes('x'), { upsert: true });
    expect(r.error).not.toBeNull();
    expect(existsSync(join(cloud.storageDir, bucket, path))).toBe(false);
    const dots = await a.client.storage.from(bucket).upload(`${a.id}/../${b.id}/x.png`, bytes('x'), { upsert: true });
    expect(dots.error).not.toBeNull();
    for (const bad of [`${a.id}/%FF/x.png`, `${a.id}//x.png`]) {
      const res = await fetch(`${cloud.url}/storage/v1/object/${bucket}/${bad}`, {
        method: 'POST',
        headers: { apikey: cloud.anonKey, Authorization: `Bearer ${a.accessToken}`, 'x-upsert': 'true' },
        body: 'x',
      });
      expect([bad, res.status]).toEqual([bad, 400]);
    }
    const anon = await cloud.client().storage.from(bucket).upload(`${a.id}/y.png`, bytes('x'), { upsert: true });
    expect(anon.error).not.toBeNull();
    const foreignSign = await b.client.storage.from(bucket).createSignedUrl(`${a.id}/proc/pictures/1_x-ray.png`, 60);
    expect(foreignSign.data).toBeNull();
  });
});

/**
 * Sends a request's header and then either a first slice of its body or, for
 * a chunked body, 1 MiB chunks until the server answers; resolves with that answer.
 */
function sendHead(url: string, head: string[], chunked = false): Promise<{ status: number; head: string; body: string }> {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname);
    let raw = '';
    let sent = 0;
    const chunk = Buffer.concat([Buffer.from('100000\r\n'), Buffer.alloc(1024 * 1024, 1), Buffer.from('\r\n')]);
    const pump = () => {
      // Keeps sending, as a client does that has not read the answer yet.
      while (chunked && !raw && sent < 64 && socket.writable) {
        sent++;
        if (!socket.write(chunk)) return void socket.once('drain', pump);
      }
    };
    socket.setEncoding('latin1');
    socket.on('connect', () => {
      socket.write(`${head.join('\r\n')}\r\n\r\n`);
      if (chunked) pump();
      else socket.write(Buffer.alloc(64 * 1024, 1));
    });
    socket.on('data', (d: string) => (raw += d));
    socket.on('error', (e) => (raw ? undefined : reject(e)));
    socket.on('close', () => {
      const status = /^HTTP\/1\.1 (\d{3})/.exec(raw);
      if (!status) return reject(new Error(`no answer before the connection closed: ${JSON.stringify(raw.slice(0, 200))}`));
      const end = raw.indexOf('\r\n\r\n');
      resolve({ status: Number(status[1]), head: raw.slice(0, end), body: raw.slice(end + 4) });
    });
    setTimeout(() => socket.destroy(), 15000).unref();
  });
}

describe('large bodies', () => {
  it('takes a 40 MiB upload (over the general body limit) and gives the same bytes back', async () => {
    const big = new Uint8Array(40 * 1024 * 1024);
    for (let i = 0; i < big.length; i += 4096) big[i] = (i / 4096) & 0xff;
    const path = `${a.id}/proc/videos/6_long.mp4`;
    const up = await a.client.storage.from(bucket).upload(path, big, { contentType: 'video/mp4', upsert: true });
    expect(up.error).toBeNull();
    const dl = await a.client.storage.from(bucket).download(path);
    expect(dl.error).toBeNull();
    const back = new Uint8Array(await dl.data!.arrayBuffer());
    expect(back.length).toBe(big.length);
    const digest = (b: Uint8Array) => createHash('sha256').update(b).digest('hex');
    expect(digest(back)).toBe(digest(big));
  }, 60000);

  it.each([
    { what: 'an upload over 200 MiB', target: (id: string) => `/storage/v1/object/${bucket}/${id}/x/huge.bin`, length: 200 * 1024 * 1024 + 1, limit: '200 MiB' },
    { what: 'a REST body over 32 MiB', target: () => '/rest/v1/sync_media', length: 32 * 1024 * 1024 + 1, limit: '32 MiB' },
    { what: 'a chunked REST body once it passes 32 MiB', target: () => '/rest/v1/sync_media', length: null, limit: '32 MiB' },
  ])('answers $what with 413 and a JSON message', async ({ target, length, limit }) => {
    const { host } = new URL(cloud.url);
    const r = await sendHead(cloud.url, [
      `POST ${target(a.id)} HTTP/1.1`,
      `Host: ${host}`,
      `Authorization: Bearer ${a.accessToken}`,
      `apikey: ${cloud.anonKey}`,
      'Origin: http://localhost:5173',
      'Content-Type: application/octet-stream',
      length === null ? 'Transfer-Encoding: chunked' : `Content-Length: ${length}`,
    ], length === null);
    expect(r.status).toBe(413);
    expect(r.head).toMatch(/^Access-Control-Allow-Origin: http:\/\/localhost:5173$/im);
    expect(JSON.parse(r.body).message).toBe(`The request body is larger than the ${limit} this server accepts.`);
  });
});

describe('signed links', () => {
  it('serve the bytes and byte ranges without credentials until they expire', async () => {
    const path = `${a.id}/proc/videos/3_clip.mp4`;
    const content = '0123456789abcdefghij';
    await a.client.storage.from(bucket).upload(path, bytes(content), { contentType: 'video/mp4', upsert: true });
    const s = await a.client.storage.from(bucket).createSignedUrl(path, 2);
    expect(s.error).toBeNull();
    const url = s.data!.signedUrl;
    const whole = await fetch(url);
    expect(whole.status).toBe(200);
    expect(whole.headers.get('content-type')).toBe('video/mp4');
    expect(await whole.text()).toBe(content);
    const part = await fetch(url, { headers: { Range: 'bytes=5-9' } });
    expect(part.status).toBe(206);
    expect(part.headers.get('content-range')).toBe(`bytes 5-9/${content.length}`);
    expect(await part.text()).toBe('56789');
    const tail = await fetch(url, { headers: { Range: 'bytes=-3' } });
    expect(await tail.text()).toBe('hij');
    expect((await fetch(url, { headers: { Range: 'bytes=50-' } })).status).toBe(416);

    const tampered = url.replace('3_clip.mp4', '1_x-ray.png');
    expect((await fetch(tampered)).status).toBe(400);
    await new Promise((r) => setTimeout(r, 3100));
    expect((await fetch(url)).status).toBe(400);
  });
});

describe('signed links of a program file', () => {
  it('live at most an hour, serve only the version signed, and end with the signer\'s membership', async () => {
    const ws = await a.client.from('workspaces').insert({ name: 'Links', owner_id: a.id }).select('id').single();
    const wid = ws.data!.id as string;
    cloud.sql(`insert into public.workspace_members (workspace_id, user_id, role, status, joined_at) values ('${wid}', '${b.id}', 'member', 'active', now())`);
    const path = `ws/${wid}/proc/evidence/1_protocol.pdf`;
    const store = (client: TestAccount['client'], text: string) => client.storage.from(bucket).upload(path, bytes(text), { contentType: 'application/pdf', upsert: true });
    const sign = async (client: TestAccount['client'], seconds = 3600) => (await client.storage.from(bucket).createSignedUrl(path, seconds)).data?.signedUrl ?? null;
    expect((await store(b.client, 'first')).error).toBeNull();

    const longLived = await b.client.storage.from(bucket).createSignedUrl(path, 3601);
    expect(longLived.error?.message).toBe('expiresIn must be a number of seconds from 1 to 3600.');

    const byMember = (await sign(b.client))!;
    expect(await (await fetch(byMember)).text()).toBe('first');
    expect((await store(a.client, 'second')).error).toBeNull();
    const stale = await fetch(byMember);
    expect(stale.status).toBe(400);
    expect(await stale.text()).toContain('This link no longer serves the file');

    const fresh = (await sign(b.client))!;
    const byOwner = (await sign(a.client))!;
    expect(await (await fetch(fresh)).text()).toBe('second');
    cloud.sql(`update public.workspace_members set status = 'removed' where workspace_id = '${wid}' and user_id = '${b.id}'`);
    expect((await fetch(fresh)).status).toBe(400);
    expect(await (await fetch(byOwner)).text()).toBe('second');
  });
});

describe('removal', () => {
  it('removes own objects and leaves others alone', async () => {
    const mine = `${a.id}/unsorted/pictures/4_a.png`;
    const theirs = `${b.id}/unsorted/pictures/5_b.png`;
    await a.client.storage.from(bucket).upload(mine, bytes('a'), { upsert: true });
    await b.client.storage.from(bucket).upload(theirs, bytes('b'), { upsert: true });
    const r = await a.client.storage.from(bucket).remove([mine, theirs]);
    expect(r.error).toBeNull();
    expect(r.data?.map((o) => o.name)).toEqual([mine]);
    expect(existsSync(join(cloud.storageDir, bucket, mine))).toBe(false);
    expect(existsSync(join(cloud.storageDir, bucket, theirs))).toBe(true);
    expect((await b.client.storage.from(bucket).download(theirs)).error).toBeNull();
  });
});
