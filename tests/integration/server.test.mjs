// The HTTP server itself: static files, security headers, server functions,
// malformed requests, keep-alive and graceful shutdown.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import http from 'node:http';
import { gunzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, staticDir } from './harness.mjs';

// Sends raw bytes and collects the whole answer until the server closes.
function raw(server, bytes, { waitMs = 3000 } = {}) {
  const { port } = new URL(server.url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1');
    let answer = '';
    socket.on('data', (d) => { answer += d.toString('latin1'); });
    socket.on('close', () => resolve(answer));
    socket.on('error', reject);
    socket.setTimeout(waitMs, () => { socket.destroy(); resolve(answer); });
    socket.write(bytes);
  });
}

// GET with exactly these headers; the body as sent (never decompressed).
function get(server, path, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(`${server.url}${path}`, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

describe('HTTP server', () => {
  let server;
  before(async () => { server = await startServer('sqlite', { args: ['--body-limit-mb', '1'] }); });
  after(() => server.cleanup());

  it('puts the security headers on every answer', async () => {
    for (const path of ['/healthz', '/robots.txt', '/no/such/page']) {
      const res = await server.fetch(path);
      const csp = res.headers.get('content-security-policy');
      assert.match(csp, /script-src 'self'/, path);
      assert.doesNotMatch(csp, /unsafe-inline/, path);
      assert.match(csp, /frame-ancestors 'none'/, path);
      assert.equal(res.headers.get('x-content-type-options'), 'nosniff', path);
      assert.ok(res.headers.get('referrer-policy'), path);
    }
  });

  it('serves static files with types, validators, 304s and caching by name', async () => {
    const manifest = JSON.parse(readFileSync(join(staticDir, 'asset-manifest.json'), 'utf8'));
    const hashed = `/${manifest['vendor/bootstrap.min.css']}`;
    const css = await server.fetch(hashed);
    assert.equal(css.status, 200);
    assert.equal(css.headers.get('content-type'), 'text/css; charset=utf-8');
    assert.match(css.headers.get('cache-control'), /max-age=31536000, immutable/);
    assert.equal((await css.arrayBuffer()).byteLength, readFileSync(join(staticDir, hashed)).length);

    const plain = await server.fetch('/robots.txt');
    assert.equal(plain.headers.get('cache-control'), 'no-cache');
    const etag = plain.headers.get('etag');
    const lastModified = plain.headers.get('last-modified');
    assert.ok(etag && lastModified);
    assert.equal((await server.fetch('/robots.txt', { headers: { 'If-None-Match': etag } })).status, 304);
    assert.equal((await server.fetch('/robots.txt', { headers: { 'If-Modified-Since': lastModified } })).status, 304);
    assert.equal((await server.fetch('/robots.txt', { headers: { 'If-None-Match': '"other"' } })).status, 200);

    const font = await server.fetch('/vendor/fonts/inter/inter-latin-400-normal.woff2');
    assert.equal(font.headers.get('content-type'), 'font/woff2');
    const head = await server.fetch('/robots.txt', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(await head.text(), '');
  });

  it('compresses text for clients that accept gzip, with its own validator', async () => {
    const manifest = JSON.parse(readFileSync(join(staticDir, 'asset-manifest.json'), 'utf8'));
    const path = `/${manifest['css/app.css']}`;
    const file = readFileSync(join(staticDir, path));
    const zipped = await get(server, path, { 'Accept-Encoding': 'gzip, deflate, br' });
    assert.equal(zipped.headers['content-encoding'], 'gzip');
    assert.equal(zipped.headers.vary, 'Accept-Encoding');
    assert.ok(zipped.body.length < file.length / 2);
    assert.deepEqual(gunzipSync(zipped.body), file);
    const plain = await get(server, path, { 'Accept-Encoding': 'gzip;q=0' });
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.deepEqual(plain.body, file);
    assert.notEqual(zipped.headers.etag, plain.headers.etag, 'each variant has its own validator');
    assert.equal((await get(server, path, { 'Accept-Encoding': 'gzip', 'If-None-Match': zipped.headers.etag })).status, 304);

    // Pages are compressed as they are made; tiny answers and fonts are not.
    const page = await get(server, '/login', { 'Accept-Encoding': 'gzip' });
    assert.equal(page.headers['content-encoding'], 'gzip');
    assert.match(gunzipSync(page.body).toString(), /<html/);
    assert.equal((await get(server, '/healthz', { 'Accept-Encoding': 'gzip' })).headers['content-encoding'], undefined);
    const font = await get(server, '/vendor/fonts/inter/inter-latin-400-normal.woff2', { 'Accept-Encoding': 'gzip' });
    assert.equal(font.headers['content-encoding'], undefined);
  });

  it('never serves files outside the static folder', async () => {
    for (const path of ['/../Makefile', '/%2e%2e/Makefile', '/vendor/%2e%2e/%2e%2e/Makefile', '/.hidden']) {
      const answer = await raw(server, `GET ${path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
      // A stranger is sent to sign in; either way no file comes back.
      assert.match(answer, /^HTTP\/1\.1 (404|303)/, path);
      assert.doesNotMatch(answer, /BUILD \?=/, path);
    }
  });

  it('answers server functions: unknown 404, business failure 2xx, crash 500 without detail, bad JSON 400', async () => {
    const unknown = await server.call('no.such.function');
    assert.equal(unknown.status, 404);
    assert.match(unknown.body.error, /no\.such\.function/);

    const business = await server.call('test.business_failure');
    assert.equal(business.status, 200);
    assert.deepEqual(business.body, { ok: false, error: 'Nothing to do' });

    const crash = await server.call('test.crash');
    assert.equal(crash.status, 500);
    assert.ok(crash.body.error);
    assert.doesNotMatch(crash.body.error, /secret internal detail/);

    const badJson = await server.fetch('/functions/v1/test.entity', { method: 'POST', body: '{"op": "list",', headers: server.authorized() });
    assert.equal(badJson.status, 400);
    assert.match((await badJson.json()).error, /Invalid JSON/);

    const wrongMethod = await server.fetch('/functions/v1/test.entity', { headers: server.authorized() });
    assert.equal(wrongMethod.status, 405);
  });

  it('refuses malformed requests with a clear 4xx and keeps serving', async () => {
    const cases = [
      ['garbage request line', 'THIS IS NOT HTTP\r\n\r\n', /^HTTP\/1\.1 400/],
      ['bad header', 'GET / HTTP/1.1\r\nHost x\r\n\r\n', /^HTTP\/1\.1 400/],
      ['oversized body', `POST /functions/v1/test.entity HTTP/1.1\r\nHost: x\r\nContent-Length: ${2 * 1024 * 1024}\r\n\r\n`, /^HTTP\/1\.1 413/],
      ['huge headers', `GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(20000)}\r\n\r\n`, /^HTTP\/1\.1 431/],
      ['bad UTF-8 in path', 'GET /%ff%fe HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 400/],
    ];
    for (const [name, bytes, expected] of cases) {
      assert.match(await raw(server, bytes), expected, name);
    }
    const boundary = 'XyZ';
    const form = [`--${boundary}`, 'Content-Disposition: form-data; name="folder"', '', '\xff\xfe', `--${boundary}--`, ''].join('\r\n');
    const badField = await server.fetch('/storage/v1/object/uploads', {
      method: 'POST', headers: server.authorized({ 'Content-Type': `multipart/form-data; boundary=${boundary}` }), body: Buffer.from(form, 'latin1'),
    });
    assert.equal(badField.status, 400);
    assert.match((await badField.json()).error, /not valid UTF-8/);

    // A client that sends half a request and goes quiet does not hold up others.
    const { port } = new URL(server.url);
    const stalled = net.connect(Number(port), '127.0.0.1');
    stalled.write('GET /healthz HTTP/1.1\r\nHost: x\r\n');
    assert.equal((await server.fetch('/healthz')).status, 200);
    stalled.destroy();
  });

  it('keeps connections alive and logs one line per request without the query', async () => {
    const answer = await raw(server,
      'GET /healthz?secret=1 HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
    assert.equal(answer.match(/HTTP\/1\.1 200/g).length, 2);
    await new Promise((r) => setTimeout(r, 50));
    assert.match(server.log, /GET \/healthz 200 \d+\.\dms/);
    assert.doesNotMatch(server.log, /secret=1/);
  });
});

describe('graceful shutdown', () => {
  it('finishes the request in flight, then exits cleanly', async () => {
    const server = await startServer('sqlite');
    try {
      // A bulk insert big enough to be in flight when the signal arrives.
      const payloads = Array.from({ length: 3000 }, (_, i) => ({ title: `s${i}` }));
      const inFlight = server.call('test.entity', { op: 'bulkCreate', payloads });
      await new Promise((r) => setTimeout(r, 20));
      server.proc.kill('SIGTERM');
      const { status, body } = await inFlight;
      assert.equal(status, 200);
      assert.equal(body.length, 3000);
      const exit = await server.exited;
      assert.equal(exit.code, 0);
      await assert.rejects(fetch(`${server.url}/healthz`));
    } finally {
      await server.cleanup();
    }
  });
});
