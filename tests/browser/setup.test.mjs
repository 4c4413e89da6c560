// An administrator loads the master data of an empty system.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer } from '../integration/harness.mjs';
import { launch, artifacts, signIn, watchErrors } from './browser.mjs';

describe('first-run setup in Chromium', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer('sqlite');
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.cleanup();
  });

  it('loads branches and items and offers to enter the system', async () => {
    const page = await browser.newPage({ viewport: { width: 420, height: 900 } });
    const errors = watchErrors(page);
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.goto(`${server.url}/setup`);
    assert.equal(await page.getByText('Not loaded').count(), 2);
    await page.getByRole('link', { name: 'Skip for now' }).waitFor();
    await page.getByRole('button', { name: 'Load Master Data' }).click();
    await page.getByText('Created 16 branches and 130 items.').waitFor();
    assert.equal(await page.getByText('Ready', { exact: true }).count(), 2);
    assert.equal(await page.getByRole('button', { name: 'Load Master Data' }).count(), 0);
    await page.screenshot({ path: join(artifacts, 'setup-done.png') });
    await page.getByRole('link', { name: 'Enter System' }).click();
    await page.waitForURL(`${server.url}/`);
    assert.deepEqual(errors, []);
  });
});
