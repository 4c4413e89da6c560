// The catalogue overview's counts, computed by each engine.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engines, startServer } from './harness.mjs';
import { BrowserSession } from './browser_session.mjs';

for (const engine of engines) {
  describe(`catalog overview on ${engine}`, () => {
    let server;
    before(async () => { server = await startServer(engine); });
    after(() => server.cleanup());

    const cards = async (browser) => {
      const page = await browser.get('/master/catalog');
      assert.equal(page.status, 200);
      return [...page.body.matchAll(/data-layer="(\d)"[\s\S]*?class="health health-(\w+)"[\s\S]*?class="figure">(\d+)<[\s\S]*?(?:class="gap-line"><i[^>]*><\/i>([^<]+)<|class="manage")/g)]
        .map(([, layer, health, count, gap]) => ({ layer: Number(layer), health, count: Number(count), gap: gap ?? null }));
    };

    it('counts every layer and its gaps', async () => {
      const browser = new BrowserSession(server);
      await browser.signIn(server.admin.email, server.admin.password);
      assert.ok((await cards(browser)).every((c) => c.health === 'empty' && c.count === 0));

      const item = await server.entity('create', { table: 'items', payload: { item_code: 'I-1', name_en: 'Milk', source_type: 'Store', unit: 'Lit' } });
      const skus = await server.entity('bulkCreate', { table: 'sales_sku', payloads: [
        { sales_sku_code: 'D1', name_en: 'Water', sku_type: 'simple_direct', linked_item_id: item.id, odoo_product_id: 7 },
        { sales_sku_code: 'D2', name_en: 'Juice' },
        { sales_sku_code: 'R1', name_en: 'Latte', is_recipe_based: true },
        { sales_sku_code: 'C1', name_en: 'Breakfast', sku_type: 'combo_bundle' },
        { sales_sku_code: 'C2', name_en: 'Lunch', sku_type: 'combo_bundle' },
        { sales_sku_code: 'P1', name_en: 'Extra shot', sku_type: 'modifier_paid' },
        { sales_sku_code: 'X1', name_en: 'Old', sku_type: 'simple_direct', active: false },
      ] });
      const id = (code) => skus.find((s) => s.sales_sku_code === code).id;
      await server.entity('create', { table: 'combo_definitions', payload: { sales_sku_id: id('C1'), sales_sku_code: 'C1' } });
      await server.entity('create', { table: 'recipes', payload: { sales_sku_id: id('R1'), active: false } });
      await server.entity('create', { table: 'channel_prices', payload: { sales_sku_id: id('D1'), channel_type: 'Branch', price: 5 } });
      await server.entity('create', { table: 'modifier_groups', payload: { group_code: 'MOD-MILK', name_en: 'Milk' } });

      const got = await cards(browser);
      assert.deepEqual(got, [
        { layer: 1, health: 'ok', count: 1, gap: null },
        { layer: 2, health: 'warn', count: 6, gap: '1 simple SKUs not linked to stock' },
        { layer: 3, health: 'warn', count: 2, gap: '1 combos missing definition' },
        { layer: 4, health: 'ok', count: 1, gap: null },
        { layer: 5, health: 'warn', count: 0, gap: '1 recipe SKUs missing BOM' },
        { layer: 6, health: 'warn', count: 1, gap: '5 SKUs missing pricing' },
        { layer: 7, health: 'warn', count: 1, gap: '5 SKUs not yet mapped to Odoo' },
      ]);
    });
  });
}
