// Photo storage: generated names, images only, size cap, public read.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './harness.mjs';

const PNG = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(64, 7)]);
const JPEG = Buffer.concat([Buffer.from('ffd8ffe0', 'hex'), Buffer.alloc(64, 1)]);

function upload(server, { data, name, type = 'application/octet-stream', folder, bucket = 'uploads' }) {
  const form = new FormData();
  if (folder !== undefined) form.append('folder', folder);
  if (data) form.append('file', new Blob([data], { type }), name);
  return server.fetch(`/storage/v1/object/${bucket}`, { method: 'POST', body: form, headers: server.authorized() });
}

describe('file storage', () => {
  let server;
  before(async () => { server = await startServer('sqlite', { args: ['--upload-limit-mb', '1'] }); });
  after(() => server.cleanup());

  it('stores an image under a generated name and serves it publicly', async () => {
    const res = await upload(server, { data: PNG, name: 'shelf photo.final.png', type: 'image/png', folder: '/orders/pickup/' });
    assert.equal(res.status, 200);
    const { file_url, path } = await res.json();
    assert.match(path, /^orders\/pickup\/\d{13}-[0-9a-z]{8}\.png$/);
    assert.equal(file_url, `/storage/v1/object/public/uploads/${path}`);

    const read = await server.fetch(file_url);
    assert.equal(read.status, 200);
    assert.equal(read.headers.get('content-type'), 'image/png');
    assert.equal(read.headers.get('cache-control'), 'public, max-age=3600');
    assert.equal(read.headers.get('x-content-type-options'), 'nosniff');
    assert.deepEqual(Buffer.from(await read.arrayBuffer()), PNG);
  });

  it('takes the extension from the name as given, "bin" without a name, and only letters and digits of it', async () => {
    const cases = [
      ['receipt', /^\d{13}-[0-9a-z]{8}\.receipt$/],
      ['IMG_1.JPG', /\.JPG$/],
      ['a.j/p g', /\.jpg$/],
    ];
    for (const [name, expected] of cases) {
      const res = await upload(server, { data: JPEG, name });
      assert.equal(res.status, 200, name);
      assert.match((await res.json()).path, expected, name);
    }
    // A browser sends no file name at all only through a crafted request.
    const boundary = 'b0undary';
    const body = Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename=""\r\nContent-Type: image/jpeg\r\n\r\n`),
      JPEG, Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const res = await server.fetch('/storage/v1/object/uploads', {
      method: 'POST', headers: server.authorized({ 'Content-Type': `multipart/form-data; boundary=${boundary}` }), body,
    });
    assert.match((await res.json()).path, /^\d{13}-[0-9a-z]{8}\.bin$/);
  });

  it('refuses what it cannot keep, clearly, and stores nothing', async () => {
    const before = readdirSync(join(server.dir, 'storage', 'uploads'), { recursive: true }).length;
    const cases = [
      ['no file', {}, 400, /no file provided/],
      ['not an image', { data: Buffer.from('<svg onload=alert(1)>'), name: 'a.png', type: 'image/png' }, 415, /Only images/],
      ['too large', { data: Buffer.concat([PNG, Buffer.alloc(1024 * 1024)]), name: 'big.png' }, 413, /too large/],
      ['path in folder', { data: PNG, name: 'a.png', folder: '../../etc' }, 400, /Invalid folder/],
      ['other bucket', { data: PNG, name: 'a.png', bucket: 'secrets' }, 404, /Bucket not found/],
    ];
    for (const [name, args, status, message] of cases) {
      const res = await upload(server, args);
      assert.equal(res.status, status, name);
      assert.match((await res.json()).error, message, name);
    }
    assert.equal(readdirSync(join(server.dir, 'storage', 'uploads'), { recursive: true }).length, before);
    for (const path of ['../../qordel.db', '%2e%2e/%2e%2e/qordel.db', '.hidden']) {
      const { port } = new URL(server.url);
      const request = { host: '127.0.0.1', port, path: `/storage/v1/object/public/uploads/${path}` };
      const status = await new Promise((resolve) => http.get(request, (res) => {
        res.resume();
        resolve(res.statusCode);
      }));
      assert.equal(status, 404, path);
    }
  });
});
