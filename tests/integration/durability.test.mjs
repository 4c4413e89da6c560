// A crash loses no acknowledged write.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { engines, startServer } from './harness.mjs';

for (const engine of engines) {
  describe(`durability on ${engine}`, () => {
    it('keeps every acknowledged write after kill -9 in the middle of a burst', async () => {
      const server = await startServer(engine, { keepDir: true });
      const acknowledged = [];
      let crashed = false;
      const writer = async (n) => {
        for (let i = 0; !crashed && i < 2000; i++) {
          try {
            const row = await server.entity('create', { payload: { title: `w${n}-${i}`, qty: i } });
            acknowledged.push(row.id);
          } catch {
            return; // the server died mid-request: that write was never acknowledged
          }
        }
      };
      const writers = Array.from({ length: 8 }, (_, n) => writer(n));
      while (acknowledged.length < 200) await new Promise((r) => setTimeout(r, 10));
      server.proc.kill('SIGKILL');
      crashed = true;
      await server.exited;
      await Promise.all(writers);

      const restarted = await startServer(engine, { database: server.database, admin: server.admin });
      try {
        const stored = await restarted.entity('filter', { where: { id: { $in: acknowledged } }, limit: 0 });
        assert.ok(acknowledged.length >= 200);
        assert.equal(stored.length, acknowledged.length);
      } finally {
        await restarted.cleanup();
        rmSync(server.dir, { recursive: true, force: true });
      }
    });
  });
}
