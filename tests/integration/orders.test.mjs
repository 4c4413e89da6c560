// The orders table: lines and timeline kept as JSON, references unique.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer } from './harness.mjs';

for (const engine of engines) {
  describe(`orders table on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine); });
    after(() => server.cleanup());

    it('keeps lines and timeline whole and never shares a reference', async () => {
      const lines = [{ item_id: 'i1', item_code: 'CK-0001', requested_qty: 80, pack_qty: 2, is_packed: true, pieces_per_pack: 40 }];
      const timeline = [{ status: 'Pending Area Manager Review', at: '2026-12-16T08:00:00.000Z', by_email: 'b@q.test' }];
      const order = await server.entity('create', { table: 'orders', payload: {
        reference_number: 'STO-REQ-20261216-001', order_type: 'Store Order', flow_version: 'v2', branch_id: 'b1',
        status: 'Pending Area Manager Review', lines, status_timeline: timeline, requested_date: '2026-12-16' } });
      assert.deepEqual(order.lines, lines);
      assert.deepEqual(order.status_timeline, timeline);
      await assert.rejects(server.entity('create', { table: 'orders', payload: {
        reference_number: 'STO-REQ-20261216-001', order_type: 'Store Order', branch_id: 'b2', status: 'Pending Area Manager Review' } }),
      (e) => e.status === 409 && e.message.startsWith('[orders.create] '));
      const diff = await server.entity('create', { table: 'revision_diffs', payload: {
        workflow: 'order', entity_id: order.id, stage: 'area_manager_review', decision: 'approved_with_changes',
        line_diffs: [{ item_id: 'i1', change: 'reduced', delta: -40 }], totals: { lines_reduced: 1, net_qty_delta: -40 } } });
      assert.equal(diff.totals.net_qty_delta, -40);
    });
  });
}
