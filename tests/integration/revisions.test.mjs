// Recording a reviewer's decision: the diff commits with the review, and a
// diff that cannot be written never undoes the review.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer } from './harness.mjs';

for (const engine of engines) {
  describe(`revision diffs on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine); });
    after(() => server.cleanup());

    const lineDiffs = [
      { item_id: 'i1', item_code: 'ST-0001', name_en: 'Rice', unit: 'Kg', change_type: 'reduced', before_qty: 10, after_qty: 5, delta: -5 },
      { item_id: 'i2', item_code: 'ST-0002', name_en: 'Oil', unit: 'L', change_type: 'added', before_qty: 0, after_qty: 10, delta: 10 },
    ];

    it('stores the decision with totals, summary and the reviewer\'s short role', async () => {
      const am = await server.makeUser('am@q.test', { app_role: 'area_manager', assigned_branch_ids: ['b1'] });
      const { status, body } = await server.call('test.review', {
        record: { id: 'o-1', reference_number: 'STO-REQ-20261216-001', from_branch_id: 'b1', from_branch_name: 'Olaya' },
        stage: 'area_manager_review', decision: 'approved_with_changes', reason: 'Less rice',
        before_status: 'Pending Area Manager Review', after_status: 'Pending Store Manager Review',
        line_diffs: lineDiffs, note: 'kept-1',
      }, am.token);
      assert.equal(status, 200);
      assert.ok(body.id);
      assert.equal(body.summary, 'Revised 1 line · +1 added · +5 net units');
      const [row] = body.stored;
      assert.equal(row.id, body.id);
      assert.equal(row.actor_email, 'am@q.test');
      assert.equal(row.actor_role, 'area_manager');
      assert.equal(row.actor_role_label, 'AM');
      assert.equal(row.branch_id, 'b1', 'falls back to the sending branch');
      assert.equal(row.branch_name, 'Olaya');
      assert.equal(row.decision_reason, 'Less rice');
      assert.deepEqual(row.line_diffs, lineDiffs);
      assert.equal(row.totals.net_qty_delta, 5);
      assert.equal(row.totals.request_fields_changed, 0);
    });

    it('a diff that cannot be stored leaves the review standing, with its summary', async () => {
      // No record id: the row is refused by the database.
      const { status, body } = await server.call('test.review', {
        record: { reference_number: 'X' }, stage: 'store_manager_review', decision: 'approved',
        line_diffs: [], note: 'kept-2',
      });
      assert.equal(status, 200);
      assert.equal(body.id, null);
      assert.equal(body.summary, 'Approved without changes');
      const notes = await server.entity('filter', { table: 'test_notes', where: { code: 'kept-2' } });
      assert.equal(notes.length, 1, 'the step\'s own write committed');
    });
  });
}
