// Sign-in, sessions, CSRF, API tokens, invitations, the page gate, branch
// scope and the audit writer, through the real server.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startServer, serverBinary, psql } from './harness.mjs';
import { BrowserSession } from './browser_session.mjs';
import { startFakeSmtp } from './fake_smtp.mjs';

const noticeOf = (session) => decodeURIComponent(session.cookies.get('qordel_notice') ?? '');

describe('sign-in page', () => {
  let server;
  before(async () => { server = await startServer('sqlite'); });
  after(() => server.cleanup());

  it('shows its texts, whether or not a session exists', async () => {
    const browser = new BrowserSession(server);
    const page = await browser.get('/login');
    assert.equal(page.status, 200);
    for (const text of ['Sign in', 'Warehouse &amp; Inventory Management System', 'Email', 'Password',
      'Need an account? Contact an administrator.', 'Signing in…']) {
      assert.ok(page.body.includes(text), text);
    }
    await browser.signIn(server.admin.email, server.admin.password);
    assert.equal((await browser.get('/login')).status, 200);
  });

  it('answers each failure with its message and never says whether the e-mail exists', async () => {
    const browser = new BrowserSession(server);
    const cases = [
      [{ email: '', password: 'x' }, 'Please enter your email and password'],
      [{ email: 'a@b.c', password: '' }, 'Please enter your email and password'],
      [{ email: server.admin.email, password: 'wrong password' }, 'Wrong email or password.'],
      [{ email: 'nobody@nowhere.test', password: 'wrong password' }, 'Wrong email or password.'],
    ];
    for (const [fields, message] of cases) {
      const page = await browser.get('/login');
      const json = await browser.post('/login', { _csrf: BrowserSession.csrfOf(page.body), next: '/', ...fields },
        { Accept: 'application/json' });
      assert.equal(json.status, 422);
      assert.deepEqual(JSON.parse(json.body), { ok: false, error: message });
      const html = await browser.post('/login', { _csrf: BrowserSession.csrfOf(page.body), next: '/', ...fields });
      assert.equal(html.status, 422);
      assert.ok(html.body.includes(message), message);
    }
  });

  it('signs in with the e-mail trimmed, sets a safe session cookie and carries "Signed in"', async () => {
    const browser = new BrowserSession(server);
    const result = await browser.signIn(`  ${server.admin.email.toUpperCase()}  `, server.admin.password, '/?tab=1');
    assert.equal(result.status, 303);
    assert.equal(result.location, '/?tab=1');
    const cookie = result.res.headers.getSetCookie().find((c) => c.startsWith('qordel_session='));
    assert.match(cookie, /HttpOnly/);
    assert.match(cookie, /SameSite=Lax/);
    assert.doesNotMatch(cookie, /Secure/); // plain http here
    const behindHttps = new BrowserSession(server);
    const page = await behindHttps.get('/login', { 'X-Forwarded-Proto': 'https' });
    const secure = await behindHttps.post('/login', { _csrf: BrowserSession.csrfOf(page.body), email: server.admin.email,
      password: server.admin.password, next: '/' }, { 'X-Forwarded-Proto': 'https' });
    assert.match(secure.res.headers.getSetCookie().find((c) => c.startsWith('qordel_session=')), /; Secure/);
    assert.match(noticeOf(browser), /Signed in/);
    const home = await browser.get('/');
    assert.equal(home.status, 200);
    assert.ok(home.body.includes('Administrator'));
    assert.ok(home.body.includes('Signed in'), 'the notice shows once on the next page');
    assert.ok(!(await browser.get('/')).body.includes('Signed in'), 'and only once');
  });

  it('uses `next` only when it is an address of this site', async () => {
    const origin = server.url;
    const cases = [
      ['/orders/42?x=1', '/orders/42?x=1'],
      [`${origin}/stock`, '/stock'],
      ['//evil.example/x', '/'],
      ['/\\evil.example', '/'],
      ['https://evil.example/', '/'],
      ['javascript:alert(1)', '/'],
      [`${origin}.evil.example/`, '/'],
      ['http://127.0.0.1:1/x', '/'],
      ['/ok\r\nSet-Cookie: x=1', '/'],
      ['', '/'],
    ];
    for (const [next, expected] of cases) {
      const browser = new BrowserSession(server);
      const result = await browser.signIn(server.admin.email, server.admin.password, next);
      assert.equal(result.location, expected, JSON.stringify(next));
    }
  });

  it('refuses forged posts: no token, a wrong token, or another origin', async () => {
    const browser = new BrowserSession(server);
    await browser.signIn(server.admin.email, server.admin.password);
    const token = BrowserSession.csrfOf((await browser.get('/')).body);
    assert.ok(token);
    const attempts = [
      [{}, {}],
      [{ 'X-CSRF-Token': 'forged' }, {}],
      [{ 'X-CSRF-Token': token, Origin: 'https://evil.example' }, {}],
    ];
    for (const [headers] of attempts) {
      const res = await server.fetch('/functions/v1/test.entity', {
        method: 'POST',
        headers: { Cookie: browser.cookieHeader(), 'Content-Type': 'application/json', ...headers },
        body: JSON.stringify({ op: 'create', payload: { title: 'forged' } }),
      });
      assert.equal(res.status, 403, JSON.stringify(headers));
    }
    assert.deepEqual(await server.entity('filter', { where: { title: 'forged' } }), []);
    const ok = await server.fetch('/functions/v1/test.entity', {
      method: 'POST',
      headers: { Cookie: browser.cookieHeader(), 'Content-Type': 'application/json', 'X-CSRF-Token': token, Origin: server.url },
      body: JSON.stringify({ op: 'create', payload: { title: 'genuine' } }),
    });
    assert.equal(ok.status, 200);
    // The sign-in form is protected the same way.
    const forged = await new BrowserSession(server).post('/login', { email: server.admin.email, password: server.admin.password });
    assert.equal(forged.status, 403);
  });

  it('signs out on the server: the old cookie no longer works', async () => {
    const browser = new BrowserSession(server);
    await browser.signIn(server.admin.email, server.admin.password);
    const stolen = browser.cookieHeader();
    const token = BrowserSession.csrfOf((await browser.get('/')).body);
    const out = await browser.post('/logout', { _csrf: token });
    assert.equal(out.status, 303);
    assert.equal(out.location, '/login');
    const replay = await server.fetch('/', { redirect: 'manual', headers: { Cookie: stolen } });
    assert.equal(replay.status, 303);
    assert.equal(replay.headers.get('location'), '/login?next=%2F');
  });
});

describe('sessions and throttling', () => {
  let server;
  before(async () => { server = await startServer('sqlite'); });
  after(() => server.cleanup());

  it('sends an expired session to sign-in with the current address', async () => {
    const browser = new BrowserSession(server);
    await browser.signIn(server.admin.email, server.admin.password);
    assert.equal((await browser.get('/')).status, 200);
    execFileSync('sqlite3', [server.database.slice(7),
      "UPDATE auth_tokens SET idle_expires_at = '2000-01-01T00:00:00.000Z' WHERE kind = 'session'"]);
    const expired = await browser.get('/stock?branch=b1');
    assert.equal(expired.status, 303);
    assert.equal(expired.location, `/login?next=${encodeURIComponent('/stock?branch=b1')}`);
  });

  it('slows and then refuses repeated failures for one e-mail, known or not, with a clear message', async () => {
    const user = await server.makeUser('throttled@qordel.test', { app_role: 'store_staff' });
    for (const email of [user.email, 'ghost@qordel.test']) {
      const browser = new BrowserSession(server);
      const messages = [];
      for (let i = 0; i < 6; i++) {
        const page = await browser.get('/login');
        const r = await browser.post('/login', { _csrf: BrowserSession.csrfOf(page.body), email, password: 'nope', next: '/' },
          { Accept: 'application/json' });
        messages.push(JSON.parse(r.body).error);
      }
      assert.deepEqual(messages.slice(0, 5), Array(5).fill('Wrong email or password.'), email);
      assert.match(messages[5], /^Too many failed sign-ins\./, email);
    }
    // Even the right password is refused while the lock holds.
    const browser = new BrowserSession(server);
    const r = await browser.signIn(user.email, user.password);
    assert.equal(r.status, 422);
    assert.match(r.body, /Too many failed sign-ins/);
  });
});

describe('API tokens and function access', () => {
  let server;
  before(async () => { server = await startServer('sqlite'); });
  after(() => server.cleanup());

  it('issues access and refresh tokens; a refresh token works once', async () => {
    const res = await server.fetch('/auth/v1/token', {
      method: 'POST', body: JSON.stringify({ email: server.admin.email, password: server.admin.password }),
    });
    const tokens = await res.json();
    assert.equal(tokens.token_type, 'bearer');
    assert.ok(tokens.expires_in > 0 && tokens.expires_in <= 3600);
    assert.equal((await server.call('test.business_failure', {}, tokens.access_token)).status, 200);
    const refresh = (body) => server.fetch('/auth/v1/token', { method: 'POST', body: JSON.stringify(body) });
    const renewed = await refresh({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token });
    assert.equal(renewed.status, 200);
    assert.equal((await refresh({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token })).status, 400);
    const wrong = await refresh({ email: server.admin.email, password: 'nope' });
    assert.equal(wrong.status, 400);
  });

  it('clears expired tokens when it issues new ones, and keeps live ones', async () => {
    const past = '2026-01-01T00:00:00.000Z';
    const future = '2099-01-01T00:00:00.000Z';
    for (const [hash, expires, idle] of [['old-link', past, null], ['idle-session', future, past], ['live', future, future]])
      await server.entity('create', { table: 'auth_tokens', payload: { token_hash: hash, kind: 'session', expires_at: expires, idle_expires_at: idle } });
    const res = await server.fetch('/auth/v1/token', {
      method: 'POST', body: JSON.stringify({ email: server.admin.email, password: server.admin.password }),
    });
    assert.equal(res.status, 200);
    const left = (await server.entity('list', { table: 'auth_tokens' })).map((t) => t.token_hash);
    assert.ok(left.includes('live'));
    assert.ok(!left.includes('old-link') && !left.includes('idle-session'));
    assert.equal((await server.call('test.business_failure', {}, (await res.json()).access_token)).status, 200);
  });

  it('refuses callers without a valid token (401) and roles a function is not for (403)', async () => {
    assert.equal((await server.call('test.business_failure', {}, null)).status, 401);
    assert.equal((await server.call('test.business_failure', {}, 'not-a-token')).status, 401);
    const staff = await server.makeUser('staff@qordel.test', { app_role: 'branch_staff' });
    assert.equal((await server.call('test.business_failure', {}, staff.token)).status, 200);
    const invite = await server.call('inviteUser', { email: 'x@y.z' }, staff.token);
    assert.equal(invite.status, 403);
  });
});

describe('invitations', () => {
  let server;
  let smtp;
  before(async () => {
    smtp = await startFakeSmtp();
    server = await startServer('sqlite', { args: ['--smtp-url', smtp.url] });
  });
  after(async () => { await server.cleanup(); smtp.close(); });

  it('mails a one-time link that creates the account and its user row, then signs the person in', async () => {
    const invited = await server.call('inviteUser', { email: '  New.Person@Example.COM ', role: 'driver' });
    assert.deepEqual(invited.body, { ok: true, email: 'new.person@example.com' });
    const mail = await smtp.next();
    assert.match(mail.to[0], /<new\.person@example\.com>/);
    const link = mail.data.match(/(http:\/\/\S+\/auth\/link\?token=[\w-]+)/)[1];
    const path = link.slice(link.indexOf('/auth/link'));

    const browser = new BrowserSession(server);
    const page = await browser.get(path);
    assert.equal(page.status, 200);
    assert.ok(page.body.includes('new.person@example.com'));
    const token = new URL(link).searchParams.get('token');
    const short = await browser.post('/auth/link', { _csrf: BrowserSession.csrfOf(page.body), token, password: 'short' });
    assert.equal(short.status, 422);
    const done = await browser.post('/auth/link', { _csrf: BrowserSession.csrfOf(page.body), token, password: 'a good long password' });
    assert.equal(done.status, 303);
    assert.equal(done.location, '/');
    assert.equal((await browser.get('/')).status, 200);

    const users = await server.entity('filter', { table: 'users', where: { email: 'new.person@example.com' } });
    assert.equal(users.length, 1);
    assert.ok(await server.token('new.person@example.com', 'a good long password'));

    const again = await new BrowserSession(server).get(path);
    assert.equal(again.status, 410);
    assert.ok(again.body.includes('already been used or it has expired'));
  });

  it('refuses an empty e-mail', async () => {
    const r = await server.call('inviteUser', { email: '   ' });
    assert.equal(r.status, 400);
    assert.equal(r.body.error, 'Email is required');
  });
});

describe('invitations without SMTP', () => {
  it('keeps the message in the outbox and the server log', async () => {
    const server = await startServer('sqlite');
    try {
      await server.call('inviteUser', { email: 'later@example.com' });
      const outbox = await server.call('mailOutbox');
      assert.equal(outbox.body[0].to_email, 'later@example.com');
      assert.match(outbox.body[0].body, /\/auth\/link\?token=/);
      assert.match(server.log, /later@example\.com/);
    } finally {
      await server.cleanup();
    }
  });
});

describe('registration, page gate and branch scope', () => {
  let server;
  let branchUser;
  let notes;
  before(async () => {
    server = await startServer('sqlite');
    branchUser = await server.makeUser('branch@qordel.test', { app_role: 'branch_manager', assigned_branch_ids: ['b1'] });
    notes = await server.entity('bulkCreate', { payloads: [
      { code: 'n1', branch_id: 'b1' }, { code: 'n2', branch_id: 'b2' }, { code: 'n3', branch_id: null },
    ] });
  });
  after(() => server.cleanup());

  it('shows the not-registered page for every route to an account without a user row', async () => {
    await server.makeUser('ghost@qordel.test', {}, { registered: false });
    const browser = new BrowserSession(server);
    await browser.signIn('ghost@qordel.test', 'correct horse battery');
    for (const path of ['/', '/test/gated/ck-orders']) {
      const page = await browser.get(path);
      assert.equal(page.status, 403, path);
      for (const text of ['Access Restricted', 'You are not registered to use this application.',
        'Verify you are logged in with the correct account', 'Try logging out and back in again']) {
        assert.ok(page.body.includes(text), text);
      }
    }
    assert.equal((await browser.get('/login')).status, 200);
  });

  it('refuses a page outside the role with one notice and lands on /', async () => {
    const driver = await server.makeUser('driver@qordel.test', { app_role: 'driver' });
    const browser = new BrowserSession(server);
    await browser.signIn(driver.email, driver.password);
    const refused = await browser.get('/test/gated/ck-orders');
    assert.equal(refused.status, 303);
    assert.equal(refused.location, '/');
    const home = await browser.get('/');
    assert.ok(home.body.includes('You don&#39;t have access to that page'));
    assert.ok(home.body.includes('This action is not available for driver.'));

    const admin = new BrowserSession(server);
    await admin.signIn(server.admin.email, server.admin.password);
    assert.equal((await admin.get('/test/gated/ck-orders')).status, 200);
  });

  it("keeps a branch user out of another branch's records, by address and by post", async () => {
    const mine = notes.find((n) => n.code === 'n1');
    const theirs = notes.find((n) => n.code === 'n2');
    const headers = { Authorization: `Bearer ${branchUser.token}` };
    assert.equal((await server.fetch(`/test/notes/${mine.id}`, { headers })).status, 200);
    assert.equal((await server.fetch(`/test/notes/${theirs.id}`, { headers })).status, 404);
    const post = await server.fetch(`/test/notes/${theirs.id}`, { method: 'POST', headers });
    assert.equal(post.status, 404);
    assert.equal((await server.entity('get', { id: theirs.id })).status, null);

    const listed = await server.call('test.scoped_notes', {}, branchUser.token);
    assert.deepEqual(listed.body.map((n) => n.code).filter((c) => /^n\d$/.test(c)), ['n1']);
    const asked = await server.call('test.scoped_notes', { where: { branch_id: 'b2' } }, branchUser.token);
    assert.deepEqual(asked.body, []);
    const everything = await server.call('test.scoped_notes', {});
    assert.deepEqual(everything.body.map((n) => n.code).filter((c) => /^n\d$/.test(c)), ['n1', 'n2', 'n3']);
  });

  it('writes audit rows for a user and for the system', async () => {
    await server.call('test.audit', { entry: { module: 'Orders', action: 'submit', entity_id: 'o1', reference_number: 'STO-REQ-1' } });
    await server.call('test.audit', { as_system: true, entry: { module: 'Orders', action: 'receive', entity_id: 'o1' } });
    const rows = await server.entity('filter', { table: 'audit_log', where: { entity_id: 'o1' }, sort: 'action_at' });
    assert.deepEqual(rows.map((r) => [r.user_email, r.user_role, r.action]), [
      [server.admin.email, 'super_admin', 'submit'], ['system', 'system', 'receive'],
    ]);
    assert.equal(rows[0].user_full_name, 'Administrator');
    assert.match(rows[0].action_at, /Z$/);
  });
});

describe('create-admin', () => {
  it('creates an administrator with a printed one-time password, once per e-mail', async () => {
    const server = await startServer('sqlite');
    try {
      const run = (...args) => execFileSync(serverBinary, ['--database', server.database, 'create-admin', ...args], { encoding: 'utf8' });
      const out = run('--email', 'boss@qordel.test');
      const password = out.match(/Password: (\S+)/)[1];
      assert.ok(await server.token('boss@qordel.test', password));
      run('--email', 'chosen@qordel.test', '--password', 'chosen password 1');
      assert.ok(await server.token('chosen@qordel.test', 'chosen password 1'));
      assert.throws(() => run('--email', 'boss@qordel.test'), /already exists|Command failed/);
    } finally {
      await server.cleanup();
    }
  });
});
