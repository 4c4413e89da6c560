// Order workflow steps on the server: who may take them, the timeline they
// write, and two people acting on one order at the same moment.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer } from './harness.mjs';

for (const engine of engines) {
  describe(`order steps on ${engine}`, () => {
    let server;
    let people;
    let branch;
    before(async () => {
      server = await startServer(engine);
      branch = await server.entity('create', { table: 'branches', payload: { name: 'Olaya', code: 'OLY' } });
      const make = (email, fields) => server.makeUser(email, fields);
      people = {
        am: await make('am@q.test', { app_role: 'area_manager', assigned_branch_ids: [branch.id] }),
        sm: await make('sm@q.test', { app_role: 'store_manager' }),
        ck: await make('ck@q.test', { app_role: 'ck_manager' }),
        staff: await make('staff@q.test', { app_role: 'store_staff' }),
        driver: await make('driver@q.test', { app_role: 'driver' }),
        otherDriver: await make('other@q.test', { app_role: 'driver' }),
        branchUser: await make('bm@q.test', { app_role: 'branch_manager', assigned_branch_ids: [branch.id] }),
        stranger: await make('far@q.test', { app_role: 'branch_manager', assigned_branch_ids: ['elsewhere'] }),
      };
    });
    after(() => server.cleanup());

    let seq = 0;
    const newOrder = (fields = {}) => server.entity('create', { table: 'orders', payload: {
      reference_number: `STO-REQ-20261216-${String(++seq).padStart(3, '0')}`, order_type: 'Store Order',
      flow_version: 'v2', branch_id: branch.id, status: 'Pending Area Manager Review',
      status_timeline: [{ status: 'Pending Area Manager Review', at: '2026-12-16T08:00:00.000Z' }], ...fields } });
    const step = (who, action, order, extra = {}) =>
      server.call('test.order_step', { action, order_id: order.id, ...extra }, who.token);

    it('walks an order from review to receipt, each step by the role it belongs to', async () => {
      const order = await newOrder();
      const walk = [
        [people.am, 'area_manager_approve', 'Pending Store Manager Review', { notes: 'ok' }],
        [people.sm, 'store_manager_approve', 'Approved by Store Manager'],
        [people.sm, 'assign_driver', 'Driver Assigned', { changes: { assigned_driver_email: 'driver@q.test' } }],
        [people.staff, 'mark_preparing', 'Preparing'],
        [people.sm, 'reassign_driver', 'Preparing'],
        [people.staff, 'mark_ready', 'Ready for Pickup'],
        [people.driver, 'driver_pickup', 'Picked Up by Driver'],
        [people.branchUser, 'confirm_receipt', 'Closed'],
      ];
      let last;
      for (const [who, action, status, extra] of walk) {
        const { status: code, body } = await step(who, action, order, extra);
        assert.equal(code, 200, `${action}: ${JSON.stringify(body)}`);
        assert.equal(body.status, status, action);
        last = body;
      }
      assert.deepEqual(last.status_timeline.map((e) => e.status), [
        'Pending Area Manager Review', 'Approved by Area Manager', 'Pending Store Manager Review',
        'Approved by Store Manager', 'Driver Assigned', 'Preparing', 'Driver re-assigned at Preparing',
        'Ready for Pickup', 'Driver Accepted', 'Picked Up by Driver', 'Received by Branch', 'Closed']);
      const approval = last.status_timeline[1];
      assert.equal(approval.notes, 'ok');
      assert.equal(approval.by_email, 'am@q.test');
      assert.equal(approval.by_branch_id, branch.id);
      assert.equal(last.status_timeline[2].notes, undefined, 'notes go on the first event only');
    });

    it('refuses steps a role may not take, and hides other branches\' orders', async () => {
      const order = await newOrder({ status: 'Pending Store Manager Review' });
      const refusals = [
        [people.ck, 'store_manager_approve', order, 403],
        [people.staff, 'store_manager_approve', order, 403],
        [people.stranger, 'store_manager_approve', order, 404],
        [people.sm, 'mark_preparing', order, 409],
        [people.sm, 'no_such_action', order, 400],
      ];
      for (const [who, action, target, expected] of refusals)
        assert.equal((await step(who, action, target)).status, expected, `${who.email} ${action}`);

      const ready = await newOrder({ status: 'Ready for Pickup', assigned_driver_email: 'driver@q.test' });
      assert.equal((await step(people.otherDriver, 'driver_pickup', ready)).status, 404, 'not his order');
      const onRoad = await newOrder({ status: 'Out for Delivery', assigned_driver_email: 'driver@q.test' });
      assert.equal((await step(people.driver, 'mark_delivered', onRoad)).status, 403, 'drivers never deliver');
      const legacy = await newOrder({ flow_version: null, status: 'Pending Store Manager Review' });
      assert.equal((await step(people.sm, 'store_manager_approve', legacy)).status, 403, 'v1 takes no v2 step');

      const unchanged = await server.entity('get', { table: 'orders', id: order.id });
      assert.equal(unchanged.status, 'Pending Store Manager Review');
      assert.equal(unchanged.status_timeline.length, 1);
    });

    it('of two people acting at once, only one moves the order', async () => {
      const order = await newOrder({ status: 'Driver Assigned', assigned_driver_email: 'driver@q.test' });
      const results = await Promise.all([
        step(people.staff, 'mark_preparing', order, { seen_status: 'Driver Assigned' }),
        step(people.sm, 'mark_preparing', order, { seen_status: 'Driver Assigned' }),
        step(people.sm, 'mark_preparing', order, { seen_status: 'Driver Assigned' }),
      ]);
      assert.deepEqual(results.map((r) => r.status).sort(), [200, 409, 409]);
      const stored = await server.entity('get', { table: 'orders', id: order.id });
      assert.equal(stored.status_timeline.filter((e) => e.status === 'Preparing').length, 1);

      // A screen still showing the old status is told the order changed.
      const stale = await step(people.sm, 'reassign_driver', order, { seen_status: 'Driver Assigned' });
      assert.equal(stale.status, 409);
    });
  });
}
