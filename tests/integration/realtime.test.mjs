// The change feed: committed writes reach open streams, on every engine and,
// with PostgreSQL, across server instances.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer, openFeed } from './harness.mjs';

for (const engine of engines) {
  describe(`change feed on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine, { args: ['--heartbeat', '1'] }); });
    after(() => server.cleanup());

    it('streams insert, update and delete with new and old rows', async () => {
      const feed = await openFeed(server, '/realtime/v1/test_notes');
      try {
        assert.equal(feed.res.headers.get('content-type'), 'text/event-stream; charset=utf-8');
        const row = await server.entity('create', { payload: { title: 'live' } });
        const inserted = await feed.next();
        assert.equal(inserted.type, 'insert');
        assert.equal(inserted.table, 'test_notes');
        assert.equal(inserted.new.id, row.id);
        assert.equal(inserted.new.created_date, row.created_at);
        assert.equal(inserted.old, null);

        await server.entity('update', { id: row.id, payload: { title: 'changed' } });
        const updated = await feed.next();
        assert.deepEqual([updated.type, updated.old.title, updated.new.title], ['update', 'live', 'changed']);

        await server.entity('delete', { id: row.id });
        const deleted = await feed.next();
        assert.deepEqual([deleted.type, deleted.new, deleted.old.id], ['delete', null, row.id]);
      } finally {
        feed.close();
      }
    });

    it('sends nothing for a write that rolled back, and heartbeats while idle', async () => {
      const feed = await openFeed(server, '/realtime/v1/test_notes');
      try {
        await server.entity('create', { payload: { code: 'rb-1' } });
        assert.equal((await feed.next()).new.code, 'rb-1');
        await assert.rejects(server.entity('bulkCreate', { payloads: [{ code: 'rb-2' }, { code: 'rb-1' }] }));
        await new Promise((r) => setTimeout(r, 1500));
        await server.entity('create', { payload: { code: 'rb-3' } });
        assert.equal((await feed.next()).new.code, 'rb-3', 'the rolled-back rb-2 never appeared');
        assert.ok(feed.comments.includes('heartbeat'));
      } finally {
        feed.close();
      }
    });

    it('serves a reconnecting client and many idle streams at once', async () => {
      const first = await openFeed(server, '/realtime/v1/test_notes');
      first.close();
      const idle = await Promise.all(Array.from({ length: 200 }, () => openFeed(server, '/realtime/v1/test_notes')));
      const again = await openFeed(server, '/realtime/v1/test_notes');
      try {
        assert.equal((await server.fetch('/healthz')).status, 200);
        await server.entity('create', { payload: { title: 'after reconnect' } });
        assert.equal((await again.next()).new.title, 'after reconnect');
        assert.equal((await idle[199].next()).new.title, 'after reconnect');
      } finally {
        again.close();
        idle.forEach((f) => f.close());
      }
    });

    it('shows a branch user only his branch, a record moving away as a delete', async () => {
      const user = await server.makeUser(`bu-${engine}@q.test`, { app_role: 'branch_staff', assigned_branch_ids: ['b1'] });
      const feed = await openFeed(server, '/realtime/v1/test_notes', user.token);
      try {
        const far = await server.entity('create', { payload: { title: 'far', branch_id: 'b2' } });
        const near = await server.entity('create', { payload: { title: 'near', branch_id: 'b1' } });
        assert.equal((await feed.next()).new.title, 'near', 'the other branch\'s insert never came');
        await server.entity('update', { id: far.id, payload: { branch_id: 'b1', title: 'arrived' } });
        const arrived = await feed.next();
        assert.deepEqual([arrived.type, arrived.new.title, arrived.old], ['insert', 'arrived', null]);
        await server.entity('update', { id: near.id, payload: { branch_id: 'b2', title: 'gone' } });
        const gone = await feed.next();
        assert.deepEqual([gone.type, gone.new, gone.old.title], ['delete', null, 'near']);
      } finally {
        feed.close();
      }
    });

    it('answers 404 for a table that does not exist or is private, and 401 to a stranger', async () => {
      for (const table of ['no_such_table', 'auth_accounts', 'auth_tokens', 'sign_in_failures', 'mail_outbox', 'change_events']) {
        const res = await server.fetch(`/realtime/v1/${table}`, { headers: server.authorized() });
        assert.equal(res.status, 404, table);
      }
      const stranger = await server.fetch('/realtime/v1/test_notes', { headers: { Authorization: 'Bearer nope' } });
      assert.equal(stranger.status, 401);
    });
  });
}

if (engines.includes('postgres')) {
  describe('change feed across instances', () => {
    it('delivers a write on one instance to a stream on another, large rows included', async () => {
      const a = await startServer('postgres');
      const b = await startServer('postgres', { database: a.database, admin: a.admin });
      const feed = await openFeed(b, '/realtime/v1/test_notes');
      try {
        await new Promise((r) => setTimeout(r, 300)); // the relay's LISTEN is in place
        const small = await a.entity('create', { payload: { title: 'from a' } });
        assert.equal((await feed.next()).new.id, small.id);
        const big = await a.entity('create', { payload: { title: 'big', meta: { text: 'x'.repeat(20000) } } });
        const event = await feed.next();
        assert.equal(event.new.id, big.id);
        assert.equal(event.new.meta.text.length, 20000);
      } finally {
        feed.close();
        await b.cleanup();
        await a.cleanup();
      }
    });
  });
}
