// The entity operations through the real server, on every engine.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { engines, startServer, psql } from './harness.mjs';

for (const engine of engines) {
  describe(`entity operations on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine); });
    after(() => server.cleanup());

    it('creates with server-set id and timestamps, typed values and legacy names', async () => {
      const row = await server.entity('create', {
        payload: { title: 'Rice', qty: 3, price: 2.5, active: true, tags: ['a', 'b'], meta: { k: 1 },
          due_at: '2026-01-05T10:00:00+03:00', created_date: 'ignored', created_at: '1999-01-01T00:00:00Z' },
      });
      assert.match(row.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      assert.match(row.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.notEqual(row.created_at.slice(0, 4), '1999');
      assert.equal(row.created_date, row.created_at);
      assert.equal(row.updated_date, row.updated_at);
      assert.deepEqual([row.qty, row.price, row.active, row.tags, row.meta], [3, 2.5, true, ['a', 'b'], { k: 1 }]);
      assert.equal(row.due_at, '2026-01-05T07:00:00.000Z');
      const again = await server.entity('get', { id: row.id });
      assert.deepEqual(again, row);
    });

    it('get of an empty or unknown id is null; update of an unknown id is null; delete is ok either way', async () => {
      assert.equal(await server.entity('get', { id: '' }), null);
      assert.equal(await server.entity('get', { id: 'no-such-id' }), null);
      assert.equal(await server.entity('update', { id: 'no-such-id', payload: { title: 'x' } }), null);
      assert.deepEqual(await server.entity('delete', { id: 'no-such-id' }), { ok: true });
      const row = await server.entity('create', { payload: { title: 'gone' } });
      assert.deepEqual(await server.entity('delete', { id: row.id }), { ok: true });
      assert.equal(await server.entity('get', { id: row.id }), null);
    });

    it('update changes only the given columns and moves updated_at', async () => {
      const row = await server.entity('create', { payload: { title: 'Oil', qty: 1, status: 'open' } });
      await new Promise((r) => setTimeout(r, 5));
      const updated = await server.entity('update', { id: row.id, payload: { qty: 7, updated_date: 'x', id: 'other' } });
      assert.equal(updated.id, row.id);
      assert.equal(updated.qty, 7);
      assert.equal(updated.status, 'open');
      assert.equal(updated.created_at, row.created_at);
      assert.ok(updated.updated_at > row.updated_at);
    });

    describe('filter, sort and limit', () => {
      const tag = `f-${Date.now()}`;
      before(async () => {
        await server.entity('bulkCreate', { payloads: [
          { title: tag, code: `${tag}-1`, qty: 1, status: 'approved', branch_id: null, active: true, meta: { a: 1 } },
          { title: tag, code: `${tag}-2`, qty: 5, status: 'approved', branch_id: 'b1', active: false },
          { title: tag, code: `${tag}-3`, qty: 9, status: 'Pending Review', branch_id: 'b2' },
          { title: tag, code: `${tag}-4`, qty: null, status: 'closed', branch_id: 'b1' },
        ] });
      });
      const codes = async (where, sort = 'code', limit) =>
        (await server.entity('filter', { where: { title: tag, ...where }, sort, limit })).map((r) => r.code.slice(-1)).join('');

      it('applies every operator', async () => {
        const cases = [
          [{ status: 'approved', branch_id: null }, '1'],
          [{ status: { $in: ['approved', 'closed'] } }, '124'],
          [{ status: { $in: [] } }, ''],
          [{ status: { $nin: ['approved'] } }, '34'],
          [{ status: { $ne: 'approved' } }, '34'],
          [{ qty: { $gt: 1 } }, '23'],
          [{ qty: { $gte: 5 } }, '23'],
          [{ qty: { $lt: 5 } }, '1'],
          [{ qty: { $lte: 5 } }, '12'],
          [{ qty: { $gte: 5, $lte: 5 } }, '23'], // only the lower bound applies
          [{ status: { $like: 'Pend%' } }, '3'],
          [{ status: { $like: 'pend%' } }, ''],
          [{ status: { $ilike: 'pend%' } }, '3'],
          [{ qty: { $exists: false } }, '4'],
          [{ branch_id: { $exists: true } }, '234'],
          [{ meta: { a: 1 } }, '1'],
          [{ active: false }, '2'],
        ];
        for (const [where, expected] of cases) {
          assert.equal(await codes(where), expected, JSON.stringify(where));
        }
      });

      it('sorts by one column either way, with the legacy names, and limits', async () => {
        assert.equal(await codes({}, '-code'), '4321');
        assert.equal(await codes({}, 'qty'), '1234'); // nulls last ascending
        assert.equal(await codes({}, '-qty'), '4321'); // nulls first descending
        assert.equal(await codes({}, 'code', 2), '12');
        assert.equal(await codes({}, 'code', 0), '1234');
        const byDate = await server.entity('filter', { where: { title: tag }, sort: '-created_date' });
        const stamps = byDate.map((r) => r.created_at);
        assert.deepEqual(stamps, [...stamps].sort().reverse());
        assert.ok(byDate.every((r) => r.created_date === r.created_at));
      });

      it('list defaults to newest first and at most 1000 rows', async () => {
        const rows = await server.entity('list', {});
        assert.ok(rows.length <= 1000);
        const stamps = rows.map((r) => r.created_at);
        assert.deepEqual(stamps, [...stamps].sort().reverse());
      });
    });

    it('labels failures with table and operation, and refuses unknown columns', async () => {
      await assert.rejects(server.entity('filter', { where: { 'qty; DROP TABLE test_notes': 1 } }),
        (e) => e.status === 400 && /^\[test_notes\.filter\] Could not find/.test(e.message));
      await assert.rejects(server.entity('create', { payload: { nope: 1 } }),
        (e) => e.status === 400 && e.message.startsWith('[test_notes.create] '));
      await assert.rejects(server.entity('list', { sort: '-nope' }), (e) => e.message.startsWith('[test_notes.list] '));
      await assert.rejects(server.entity('list', { table: 'no_such_table' }),
        (e) => e.message.startsWith('[no_such_table.list] '));
      await server.entity('create', { payload: { code: 'dup-1' } });
      await assert.rejects(server.entity('create', { payload: { code: 'dup-1' } }),
        (e) => e.status === 409 && e.code === '23505' && e.message.startsWith('[test_notes.create] '));
    });

    it('bulkCreate is one transaction: a failing row stores none of them', async () => {
      assert.deepEqual(await server.entity('bulkCreate', { payloads: [] }), []);
      const tag = `bulk-${Date.now()}`;
      await assert.rejects(server.entity('bulkCreate', { payloads: [
        { title: tag, code: `${tag}-a` }, { title: tag, code: `${tag}-a` },
      ] }), (e) => e.message.startsWith('[test_notes.bulkCreate(2)] '));
      assert.deepEqual(await server.entity('filter', { where: { title: tag } }), []);
      const made = await server.entity('bulkCreate', { payloads: [{ title: tag }, { title: tag }, { title: tag }] });
      assert.equal(made.length, 3);
    });

    it('shared reads are cached for their freshness period and dropped by a write to their table', async () => {
      const first = await server.call('test.cached_notes');
      const second = await server.call('test.cached_notes');
      assert.equal(second.body.loads, first.body.loads, 'second read served from cache');
      await server.entity('create', { payload: { title: 'cache buster' } });
      const third = await server.call('test.cached_notes');
      assert.equal(third.body.loads, first.body.loads + 1);
      assert.equal(third.body.rows, first.body.rows + 1);
    });
  });

  describe(`time limits on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine, { args: ['--write-time-limit', '1', '--read-time-limit', '1'] }); });
    after(() => server.cleanup());

    it('a write blocked past its limit fails with the time-out text and code TIMEOUT', async () => {
      await server.entity('create', { payload: { title: 'lock target' } });
      // Another client holds the table's write lock for three seconds.
      const holder = engine === 'sqlite'
        ? spawn('sqlite3', [server.database.slice('sqlite:'.length)], { stdio: ['pipe', 'ignore', 'inherit'] })
        : spawn('psql', [server.database, '-q'], { stdio: ['pipe', 'ignore', 'inherit'] });
      holder.stdin.write(engine === 'sqlite'
        ? "BEGIN IMMEDIATE; INSERT INTO test_notes (id, created_at, updated_at) VALUES ('lock', 'x', 'x');\nSELECT 1 WHERE (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 30000000) SELECT count(*) FROM c) > 0;\nROLLBACK;\n"
        : 'BEGIN; LOCK TABLE test_notes IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(3); ROLLBACK;\n');
      holder.stdin.end();
      await new Promise((r) => setTimeout(r, 300));
      const started = Date.now();
      await assert.rejects(server.entity('create', { payload: { title: 'blocked' } }), (e) => {
        assert.equal(e.code, 'TIMEOUT');
        assert.equal(e.message, '[test_notes.create] timed out after 1s — refresh the list to confirm whether it went through');
        return true;
      });
      assert.ok(Date.now() - started < 2500, 'gave up near its limit');
      await new Promise((r) => holder.on('exit', r));
      const after = await server.entity('create', { payload: { title: 'after the lock' } });
      assert.ok(after.id, 'the server recovers once the lock is gone');
    });
  });
}

if (engines.includes('postgres')) {
  describe('PostgreSQL schema', () => {
    it('uses native types for JSON and timestamps', async () => {
      const server = await startServer('postgres');
      try {
        const types = psql(server.database, "SELECT column_name || ':' || data_type FROM information_schema.columns WHERE table_name = 'test_notes' AND column_name IN ('tags', 'created_at', 'active') ORDER BY 1");
        assert.equal(types.trim(), 'active:boolean\ncreated_at:timestamp with time zone\ntags:jsonb');
      } finally {
        await server.cleanup();
      }
    });
  });
}
