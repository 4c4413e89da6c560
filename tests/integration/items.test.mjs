// Stock item writes through the real server: validation on the server,
// the pack and cost blocks, administrators only, and the code race.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer } from './harness.mjs';
import { BrowserSession } from './browser_session.mjs';

const base = { item_code: 'CK-0100', name_en: 'Cookie Box', source_type: 'Central Kitchen', unit: 'Pcs', active: 'on' };

for (const engine of engines) {
  describe(`stock item writes on ${engine}`, () => {
    let server;
    let admin;
    let csrf;
    before(async () => {
      server = await startServer(engine);
      admin = new BrowserSession(server);
      await admin.signIn(server.admin.email, server.admin.password);
      csrf = BrowserSession.csrfOf((await admin.get('/master/items')).body);
    });
    after(() => server.cleanup());

    const save = (fields, path = '/master/items', session = admin, token = csrf) =>
      session.post(path, { _csrf: token, ...fields }, { Accept: 'application/json' });
    const stored = async (code) =>
      (await server.entity('filter', { table: 'items', where: { item_code: code } }))[0];

    it('refuses crafted posts with a clear message and stores nothing', async () => {
      const cases = [
        [{ ...base, item_code: '  ' }, 'Item code is required.'],
        [{ ...base, name_en: ' ' }, 'English name is required.'],
        [{ ...base, unit: '' }, 'Base unit is required.'],
        [{ ...base, source_type: 'Warehouse' }, 'Choose a source type.'],
        [{ ...base, cost_per_base_unit: '-1' }, 'Cost cannot be negative.'],
        [{ ...base, cost_per_base_unit: 'abc' }, 'Cost must be a number.'],
        [{ ...base, is_packed: 'on', pack_unit: 'Box', pieces_per_pack: '0' }, 'Pieces per pack must be greater than 0.'],
        [{ ...base, is_packed: 'on', pack_unit: ' ', pieces_per_pack: '40' }, 'Pack unit is required for packed items.'],
      ];
      for (const [fields, message] of cases) {
        const r = await save(fields);
        assert.equal(r.status, 422, message);
        assert.ok(JSON.parse(r.body).title.includes(message), `${message} in ${r.body}`);
      }
      assert.deepEqual(await server.entity('list', { table: 'items' }), []);
    });

    it('writes the pack block whole and the cost block with its time', async () => {
      const created = await save({ ...base, name_ar: ' علبة كوكيز ', is_packed: 'on', pack_unit: ' Box ', pack_unit_ar: 'علبة',
        pieces_per_pack: '2.5', cost_per_base_unit: '0' });
      assert.equal(created.status, 200);
      assert.equal(JSON.parse(created.body).title, 'Created Cookie Box');
      const item = await stored('CK-0100');
      assert.deepEqual([item.is_packed, item.pack_unit, item.pieces_per_pack, item.name_ar], [true, 'Box', 2.5, 'علبة كوكيز']);
      assert.deepEqual([item.cost_per_base_unit, item.cost_currency], [0, 'SAR']);
      assert.ok(item.cost_updated_at, 'a cost of 0 is a cost');

      const updated = await save({ ...base, item_code: 'HACKED', name_en: 'Cookie Box', cost_per_base_unit: '' }, `/master/items/${item.id}`);
      assert.equal(JSON.parse(updated.body).title, 'Updated Cookie Box');
      const after = await stored('CK-0100');
      assert.deepEqual([after.is_packed, after.pack_unit, after.pack_unit_ar, after.pieces_per_pack], [false, '', '', 0]);
      assert.equal(after.cost_per_base_unit, null);
      assert.equal(after.cost_updated_at, item.cost_updated_at, 'no cost: the time stays');
      assert.equal(after.name_ar, 'علبة كوكيز', 'an emptied optional text keeps what is stored');
      assert.equal(await stored('HACKED'), undefined, 'the code never changes');
    });

    it('lets only administrators write', async () => {
      const staff = await server.makeUser(`staff-${engine}@qordel.test`, { app_role: 'store_manager' });
      const session = new BrowserSession(server);
      await session.signIn(staff.email, staff.password);
      const token = BrowserSession.csrfOf((await session.get('/')).body);
      const r = await save({ ...base, item_code: 'ST-0999' }, '/master/items', session, token);
      assert.equal(r.status, 403);
      assert.equal(await stored('ST-0999'), undefined);
      const page = await session.get('/master/items');
      assert.equal(page.status, 303, 'the page is for administrators only');
    });

    it('stores exactly one of two items created with the same code at once', async () => {
      const results = await Promise.all(['ck-0777', 'CK-0777', 'Ck-0777', 'cK-0777']
        .map((code) => save({ ...base, item_code: code, name_en: `Racer ${code}` })));
      const statuses = results.map((r) => r.status).sort();
      assert.deepEqual(statuses, [200, 422, 422, 422]);
      for (const r of results.filter((x) => x.status === 422)) {
        assert.ok(JSON.parse(r.body).title.includes('This code already exists.'));
      }
      const rows = await server.entity('filter', { table: 'items', where: { item_code: { $ilike: 'ck-0777' } } });
      assert.equal(rows.length, 1);
    });
  });
}
