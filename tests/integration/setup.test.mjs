// First-run setup: the page, who may load, idempotence, and resuming after
// a failure part way.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { engines, startServer, serverBinary } from './harness.mjs';
import { BrowserSession } from './browser_session.mjs';

for (const engine of engines) {
  describe(`first-run setup on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine); });
    after(() => server.cleanup());

    const seedCli = () => spawnSync(serverBinary, ['--database', server.database, 'seed'], { encoding: 'utf8' });

    it('lets only administrators load, and loads everything once', async () => {
      const staff = await server.makeUser('staff@qordel.test', { app_role: 'store_staff' });
      const browser = new BrowserSession(server);
      await browser.signIn(staff.email, staff.password);
      const seen = await browser.get('/setup');
      assert.equal(seen.status, 200);
      for (const text of ['Welcome to Qordel Inventory', 'Initial setup — load branches and master items',
        'Branches preloaded', 'Master items preloaded', 'Not loaded', 'Skip for now',
        'This will preload 16 branches and the full Store + Central Kitchen item catalogs.']) {
        assert.ok(seen.body.includes(text), text);
      }
      assert.ok(!seen.body.includes('Load Master Data'), 'no button for others');
      const refused = await browser.post('/setup', { _csrf: BrowserSession.csrfOf(seen.body) });
      assert.equal(refused.status, 403);
      assert.deepEqual(await server.entity('list', { table: 'branches' }), []);

      const admin = new BrowserSession(server);
      await admin.signIn(server.admin.email, server.admin.password);
      const page = await admin.get('/setup');
      assert.ok(page.body.includes('Load Master Data'));
      const loaded = await admin.post('/setup', { _csrf: BrowserSession.csrfOf(page.body) });
      assert.equal(loaded.status, 200);
      assert.ok(loaded.body.includes('Created 16 branches and 130 items.'));
      assert.ok(loaded.body.includes('Enter System'));
      assert.ok(!loaded.body.includes('Load Master Data'));

      const items = await server.entity('list', { table: 'items', limit: 0, sort: 'item_code' });
      assert.equal(items.length, 130);
      assert.deepEqual([items[0].item_code, items[50].item_code, items[51].item_code, items[129].item_code],
        ['CK-0001', 'CK-0051', 'ST-0001', 'ST-0079']);
      const branches = await server.entity('list', { table: 'branches' });
      assert.ok(branches.every((b) => b.active === true && b.can_order_central_kitchen_daily === true));

      const again = seedCli();
      assert.equal(again.status, 0);
      assert.match(again.stdout, /Created 0 branches and 0 items\./);
    });
  });
}

describe('seeding from the command line', () => {
  it('chunks by 50, keeps what was made before a failure, and a second run completes it', async () => {
    const server = await startServer('sqlite');
    try {
      // An item holding the code the 55th new store item would get.
      const blocker = await server.entity('create', { table: 'items', payload: {
        item_code: 'st-0055', name_en: 'Odd Item', source_type: 'Both', unit: 'Pcs' } });
      const first = spawnSync(serverBinary, ['--database', server.database, 'seed'], { encoding: 'utf8' });
      assert.notEqual(first.status, 0);
      assert.match(first.stdout, /Created 16 branches\nChecking items\.\.\.\nCreated 50 of 130 items\n$/);
      assert.equal((await server.entity('list', { table: 'items', limit: 0 })).length, 51);

      // Once the cause is gone, a second run completes the rest.
      await server.entity('update', { table: 'items', id: blocker.id, payload: { item_code: 'OLD-0001' } });
      const second = execFileSync(serverBinary, ['--database', server.database, 'seed'], { encoding: 'utf8' });
      assert.match(second, /Created 0 branches/);
      assert.match(second, /Created 50 of 80 items\nCreated 80 of 80 items/);
      const codes = (await server.entity('list', { table: 'items', limit: 0, sort: 'item_code' })).map((i) => i.item_code);
      assert.equal(codes.length, 131);
      assert.ok(codes.includes('ST-0051') && codes.includes('ST-0079'), 'numbering continued after the 50 made before');
    } finally {
      await server.cleanup();
    }
  });
});
