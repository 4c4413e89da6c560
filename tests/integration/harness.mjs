// Starts the real server (with its test fixtures) on a fresh database and
// talks to it over HTTP. Every test file runs against SQLite, and against
// PostgreSQL when QORDEL_TEST_PG_URL names a server it may create databases on.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { randomBytes } from 'node:crypto';

const root = join(dirname(new URL(import.meta.url).pathname), '..', '..');
export const serverBinary = join(root, 'build', 'qordel-testserver');
export const staticDir = join(root, 'build', 'static');

export const engines = process.env.QORDEL_TEST_PG_URL ? ['sqlite', 'postgres'] : ['sqlite'];

export function psql(url, sql) {
  return execFileSync('psql', [url, '-v', 'ON_ERROR_STOP=1', '-qAtc', sql], { encoding: 'utf8' });
}

// A new, empty database of the engine; returns its URL.
export function freshDatabase(engine, dir) {
  if (engine === 'sqlite') return `sqlite:${join(dir, 'qordel.db')}`;
  const admin = process.env.QORDEL_TEST_PG_URL;
  const name = `qordel_test_${randomBytes(5).toString('hex')}`;
  psql(admin, `CREATE DATABASE ${name}`);
  return admin.replace(/\/[^/]*$/, `/${name}`);
}

export class TestServer {
  constructor({ database, dir, env = {}, args = [], admin }) {
    Object.assign(this, { database, dir, env, args, admin, log: '' });
  }

  async start() {
    this.proc = spawn(serverBinary, [
      '--listen', '127.0.0.1:0', '--database', this.database,
      '--storage', join(this.dir, 'storage'), '--static', staticDir, ...this.args,
    ], { env: { ...process.env, ...this.env }, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    const onData = (d) => { this.log += d.toString(); };
    this.proc.stdout.on('data', onData);
    this.proc.stderr.on('data', onData);
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline) {
      const m = this.log.match(/serving on (http:\/\/127\.0\.0\.1:\d+)\//);
      if (m) {
        this.url = m[1];
        await this.signInAdministrator();
        return this;
      }
      if (this.proc.exitCode !== null) break;
      await new Promise((r) => setTimeout(r, 25));
    }
    throw new Error(`server did not start:\n${this.log}`);
  }

  async stop(signal = 'SIGTERM') {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill(signal);
    return this.exited;
  }

  fetch(path, init) { return fetch(this.url + path, init); }

  // The administrator the server made on its first start (its password is
  // printed once on the console), signed in for API calls.
  async signInAdministrator() {
    const email = this.log.match(/Email: +(\S+)/)?.[1];
    const password = this.log.match(/Password: +(\S+)/)?.[1];
    // On an existing database the administrator is the one given.
    this.admin = email ? { email, password } : this.admin;
    if (!this.admin) return;
    this.adminToken = await this.token(this.admin.email, this.admin.password);
  }

  // An API access token for e-mail and password (throws when refused).
  async token(email, password) {
    const res = await this.fetch('/auth/v1/token', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ grant_type: 'password', email, password }),
    });
    const body = await res.json();
    if (res.status !== 200) throw new Error(`sign-in refused: ${body.error}`);
    return body.access_token;
  }

  // A person for the test, with an account, the given users fields and password.
  async makeUser(email, fields = {}, { password = 'correct horse battery', registered = true } = {}) {
    const res = await this.fetch('/test/users', {
      method: 'POST', body: JSON.stringify({ email, password, fields, registered }),
    });
    const { id } = await res.json();
    return { id, email, password, token: await this.token(email, password) };
  }

  authorized(headers = {}, token = this.adminToken) {
    return token ? { ...headers, Authorization: `Bearer ${token}` } : headers;
  }

  // POST /functions/v1/{name} as the administrator (or with `token`);
  // resolves to { status, body }.
  async call(name, payload = {}, token = this.adminToken) {
    const res = await this.fetch(`/functions/v1/${name}`, {
      method: 'POST', headers: this.authorized({ 'Content-Type': 'application/json' }, token),
      body: JSON.stringify(payload),
    });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : null };
  }

  // The entity operations of the fixture table; throws on a non-2xx answer
  // with the server's error as message.
  async entity(op, args = {}) {
    const { status, body } = await this.call('test.entity', { op, ...args });
    if (status >= 300) {
      const err = new Error(body.error);
      Object.assign(err, { status, ...body });
      throw err;
    }
    return body;
  }
}

// Starts a server on a fresh database of `engine`; `t.after` cleans up.
export async function startServer(engine, options = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'qordel-it-'));
  const database = options.database ?? freshDatabase(engine, dir);
  const server = await new TestServer({ database, dir, ...options }).start();
  server.cleanup = async () => { await server.stop(); if (!options.keepDir) rmSync(dir, { recursive: true, force: true }); };
  return server;
}

// Reads a Server-Sent Events answer; `next()` resolves to the next event's
// parsed data, `comments` collects heartbeat lines.
export async function openFeed(server, path, token = server.adminToken) {
  const controller = new AbortController();
  const res = await server.fetch(path, { signal: controller.signal, headers: server.authorized({}, token) });
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  const events = [];
  const comments = [];
  let waiting = null;
  let buffer = '';
  (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = block.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n');
          block.split('\n').filter((l) => l.startsWith(': ')).forEach((l) => comments.push(l.slice(2)));
          if (data) events.push(JSON.parse(data));
          if (waiting && events.length) { const w = waiting; waiting = null; w(); }
        }
      }
    } catch { /* aborted */ }
  })();
  return {
    res,
    comments,
    async next(timeoutMs = 5000) {
      if (!events.length) {
        await Promise.race([
          new Promise((r) => { waiting = r; }),
          new Promise((_, reject) => setTimeout(() => reject(new Error('no event arrived')), timeoutMs)),
        ]);
      }
      return events.shift();
    },
    close() { controller.abort(); },
  };
}
