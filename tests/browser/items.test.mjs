// Stock items in Chromium: add a packed item, see its chip, make it loose,
// filter, and the duplicate-code check.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer } from '../integration/harness.mjs';
import { launch, artifacts, signIn, watchErrors } from './browser.mjs';

describe('stock items in Chromium', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer('sqlite');
    await server.entity('bulkCreate', { table: 'items', payloads: [
      { item_code: 'CK-0050', name_en: 'Classic Cookies', source_type: 'Central Kitchen', unit: 'Pcs', active: true },
      { item_code: 'ST-0001', name_en: 'Paper Cup 8 oz', source_type: 'Store', unit: 'Pcs', active: true },
    ] });
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.cleanup();
  });

  it('adds a packed item, edits it to loose, filters, and refuses a taken code', async () => {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const errors = watchErrors(page);
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.goto(`${server.url}/master/items`);
    await page.getByText('Inventory layer · 2 items · 0 linked to a Sales SKU').waitFor();

    await page.getByRole('button', { name: 'Add stock item' }).click();
    await page.getByRole('heading', { name: 'Add new item' }).waitFor();
    const save = page.getByRole('button', { name: 'Create item' });
    await page.getByLabel('Item code').fill('ck-0050');
    await page.getByText('This code already exists.').waitFor();
    assert.equal(await save.isDisabled(), true);
    await page.getByLabel('Item code').fill('CK-0051');
    await page.getByLabel('Name (English)').fill('Brownie Box');
    assert.equal(await save.isEnabled(), true);
    await page.getByLabel('Ships in packs / cartons').check();
    assert.equal(await save.isDisabled(), true, 'pack fields are required once packed');
    await page.getByLabel('Pack unit (EN)').fill('Box');
    await page.getByLabel('Pieces per pack').fill('40');
    await page.getByText('1 Box = 40 Pcs').waitFor();
    await page.getByLabel('Pieces per pack').press('Enter');
    await page.getByText('Created Brownie Box').waitFor();
    const row = page.locator('tr[data-item-code="CK-0051"]');
    await row.getByText('40 Pcs / Box').waitFor();
    await page.getByText('Inventory layer · 3 items · 0 linked to a Sales SKU').waitFor();
    await page.screenshot({ path: join(artifacts, 'items-created.png') });

    await row.getByRole('button', { name: 'Edit item' }).click();
    await page.getByRole('heading', { name: 'Edit · Brownie Box' }).waitFor();
    assert.equal(await page.getByLabel('Item code').isDisabled(), true);
    await page.getByLabel('Ships in packs / cartons').uncheck();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByText('Updated Brownie Box').waitFor();
    await page.locator('tr[data-item-code="CK-0051"] td', { hasText: /^—$/ }).first().waitFor();

    await page.getByLabel('Pack', { exact: true }).selectOption('loose');
    await page.waitForURL(/pack=loose/);
    await page.locator('tr[data-item-code="CK-0051"]').waitFor();
    await page.getByLabel('Search items').fill('paper');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 1);
    await page.getByLabel('Search items').fill('nothing like this');
    await page.getByText('No items match your filters').waitFor();
    await page.getByText('Try clearing the filters.').waitFor();
    assert.deepEqual(errors, []);

    const stored = (await server.entity('filter', { table: 'items', where: { item_code: 'CK-0051' } }))[0];
    assert.deepEqual([stored.is_packed, stored.pack_unit, stored.pack_unit_ar, stored.pieces_per_pack], [false, '', '', 0]);
  });
});
