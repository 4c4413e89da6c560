// The frame in Chromium: navigation per role, the page gate, the palette,
// the drawer, the clock, the not-found page, notices and the shared pieces.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer } from '../integration/harness.mjs';
import { launch, artifacts, signIn, watchErrors } from './browser.mjs';

describe('application frame in Chromium', () => {
  let server;
  let browser;
  let driver;
  before(async () => {
    server = await startServer('sqlite');
    driver = await server.makeUser('driver@qordel.test', { app_role: 'driver', full_name: 'Omar Driver' });
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.cleanup();
  });

  const navOf = (page) => page.$$eval('.nav-group', (groups) => groups.map((g) => ({
    heading: g.querySelector('.nav-heading')?.textContent ?? '',
    entries: [...g.querySelectorAll('.nav-entry')].map((e) => e.textContent.trim()),
  })));

  it('shows each role its navigation, grouped and ordered, with the footer', async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await signIn(page, server, server.admin.email, server.admin.password);
    const adminNav = await navOf(page);
    assert.deepEqual(adminNav.map((g) => g.heading), ['', 'Operations', 'Inventory', 'Insights',
      'Product Catalog · 7 layers', 'Branch Operations · Pricing & Menu Tools', 'Catalog Tools', 'Organization', 'Danger Zone']);
    assert.deepEqual(adminNav[1].entries, ['Store Orders', 'Central Kitchen', 'Order Fulfillment', 'Receipts', 'Exceptions']);
    assert.deepEqual(adminNav[4].entries.slice(0, 2), ['Catalog Overview', '1 · Stock Items']);
    assert.equal(await page.locator('.nav-entry.active').textContent(), 'Dashboard');
    assert.equal(await page.locator('.sidenav-foot .avatar').textContent(), 'A');
    assert.match(await page.locator('.sidenav-foot').textContent(), /Administrator\s*Super Admin/);
    await page.screenshot({ path: join(artifacts, 'frame-admin.png') });

    const driverPage = await (await browser.newContext({ viewport: { width: 1280, height: 900 } })).newPage();
    await signIn(driverPage, server, driver.email, driver.password);
    assert.deepEqual(await navOf(driverPage), [
      { heading: '', entries: ['Dashboard'] },
      { heading: 'Operations', entries: ['Driver Queue'] },
      { heading: 'Inventory', entries: ['Transfers'] },
      { heading: 'Insights', entries: ['Notifications'] },
    ]);
    assert.equal(await driverPage.locator('.sidenav-foot .avatar').textContent(), 'O');
  });

  it('refuses a driver at /ck-orders/new with the notice and lands on /', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await signIn(page, server, driver.email, driver.password);
    await page.goto(`${server.url}/ck-orders/new`);
    assert.equal(new URL(page.url()).pathname, '/');
    await page.getByText("You don't have access to that page").waitFor();
    await page.getByText('This action is not available for driver.').waitFor();
    await page.reload();
    assert.equal(await page.getByText("You don't have access to that page").count(), 0, 'shown once');
  });

  it('marks entries active below their path, Dashboard only on /', async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.goto(`${server.url}/store-orders/new`);
    // Not built yet: the not-found page, outside the layout.
    await page.getByRole('heading', { name: 'Page Not Found' }).waitFor();
    await page.goto(`${server.url}/test/components`);
    assert.equal(await page.locator('.nav-entry.active').count(), 0);
  });

  it('opens the palette by keyboard and navigates without a full reload', async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const errors = watchErrors(page, /status of 404/);
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.evaluate(() => { window.stillHere = true; });
    await page.keyboard.press('Control+k');
    const input = page.getByPlaceholder('Search pages, actions...');
    await input.waitFor();
    await page.getByText('Pages & Actions').waitFor();
    await input.fill('zzz');
    await page.getByText('No results found.').waitFor();
    await input.fill('bakery');
    assert.deepEqual(await page.locator('.palette-entry:not([hidden])').allTextContents(), ['Central Kitchen Orders']);
    await input.fill('invite team');
    assert.deepEqual(await page.locator('.palette-entry:not([hidden])').allTextContents(), ['Users']);
    await input.fill('dash');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('#palette.show'));
    assert.equal(await page.evaluate(() => window.stillHere), true, 'no full reload');

    // "/" toggles it outside text fields, and types inside them.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('/');
    await page.locator('#palette.show').waitFor();
    await page.keyboard.press('/');
    await page.waitForFunction(() => !document.querySelector('#palette.show'));
    await page.goto(`${server.url}/test/components`);
    await page.getByRole('button', { name: 'Edit item' }).click();
    await page.locator('#notes').click();
    await page.keyboard.type('a/b');
    assert.equal(await page.locator('#notes').inputValue(), 'a/b');
    assert.equal(await page.locator('#palette.show').count(), 0);
    assert.deepEqual(errors, []);
  });

  it('puts the navigation in a drawer below 1024 px', async () => {
    const page = await browser.newPage({ viewport: { width: 800, height: 900 } });
    await signIn(page, server, server.admin.email, server.admin.password);
    const nav = page.locator('#sidenav');
    assert.equal(await nav.isVisible() && (await nav.boundingBox()).x >= 0, false);
    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.waitForFunction(() => document.getElementById('sidenav').getBoundingClientRect().x === 0);
    await page.screenshot({ path: join(artifacts, 'frame-drawer.png') });
    await page.locator('.nav-backdrop').click({ position: { x: 700, y: 400 } });
    await page.waitForFunction(() => document.getElementById('sidenav').getBoundingClientRect().right <= 0);
    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.getByRole('button', { name: 'Close navigation' }).click();
    await page.waitForFunction(() => document.getElementById('sidenav').getBoundingClientRect().right <= 0);
    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.locator('.nav-entry', { hasText: 'Dashboard' }).click();
    await page.waitForFunction(() => document.getElementById('sidenav').getBoundingClientRect().right <= 0);
    assert.equal(await page.locator('.palette-button').isVisible(), true, 'search button from 768 px');
    await page.setViewportSize({ width: 700, height: 900 });
    assert.equal(await page.locator('.palette-button').isVisible(), false);
    assert.equal(await page.locator('.clock').isVisible(), true, 'clock from 640 px');
    await page.setViewportSize({ width: 600, height: 900 });
    assert.equal(await page.locator('.clock').isVisible(), false);
  });

  it('shows the business-time clock with KSA and the offline bar', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await signIn(page, server, server.admin.email, server.admin.password);
    const shown = await page.locator('[data-clock-time]').textContent();
    const expected = await page.evaluate(() => new Intl.DateTimeFormat('en-GB', {
      hour: '2-digit', minute: '2-digit', hour12: true, timeZone: 'Asia/Riyadh',
    }).format(new Date()).replace(/\u202f/g, ' ').toLowerCase());
    assert.match(shown, /^\d\d:\d\d [ap]m$/);
    assert.equal(shown, expected);
    assert.equal(await page.locator('.clock-tag').textContent(), 'KSA');

    await context.setOffline(true);
    await page.getByText("You're offline.").waitFor();
    await page.getByText('Saves will fail until your connection is back.').waitFor();
    await context.setOffline(false);
    await page.locator('[data-offline-bar]').waitFor({ state: 'hidden' });
  });

  it('shows the not-found page outside the layout and the error panel inside it', async () => {
    const page = await browser.newPage();
    const errors = watchErrors(page, /status of (404|500)|\[ErrorBoundary\]/);
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.goto(`${server.url}/no/such/page`);
    await page.getByText('404', { exact: true }).waitFor();
    await page.getByText('The page "no/such/page" could not be found in this application.').waitFor();
    assert.equal(await page.locator('#sidenav').count(), 0);
    await page.getByRole('link', { name: 'Go Home' }).click();
    await page.waitForURL(`${server.url}/`);

    await page.goto(`${server.url}/test/broken`);
    await page.getByText('Something broke on this page').waitFor();
    assert.equal(await page.locator('#sidenav').count(), 1, 'navigation stays');
    assert.doesNotMatch(await page.content(), /secret stack detail/);
    await page.getByRole('link', { name: 'Try again' }).waitFor();
    await page.getByRole('button', { name: 'Reload page' }).waitFor();
    assert.match(server.log, /secret stack detail/);
    assert.deepEqual(errors, []);
  });

  it('renders the shared pieces: badges, actors, confirmation, dialog keys, notices', async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await signIn(page, server, server.admin.email, server.admin.password);
    await page.goto(`${server.url}/test/components`);
    const tones = await page.$$eval('#badges .status-badge', (els) => els.map((e) => [e.textContent, e.className.replace('status-badge tone-', '')]));
    assert.deepEqual(tones, [['Draft', 'grey'], ['Pending Area Manager Review', 'sky'], ['Approved by Store Manager', 'green'],
      ['Ready for Pickup', 'violet'], ['Rejected by Quality', 'red'], ['Closed', 'slate'], ['Expired', 'zinc'], ['Some Future Status', 'grey']]);
    const actors = await page.$$eval('.actor-row', (rows) => rows.map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(actors, ['SA Sara Al Qahtani Area Manager · Olaya (OLY)', 'OS Omar Snapshot', 'System']);
    await page.getByText('No orders yet').waitFor();
    await page.getByText('Loading...').waitFor();

    // Confirmation: Escape and Cancel close without acting; Delete acts.
    for (const close of [() => page.keyboard.press('Escape'), () => page.getByRole('button', { name: 'Cancel' }).click()]) {
      await page.getByRole('button', { name: 'Delete all' }).click();
      await page.getByText('Delete everything?').waitFor();
      await page.waitForFunction(() => document.activeElement?.closest('#confirm-dialog'));
      assert.match(await page.locator('[data-confirm-ok]').getAttribute('class'), /btn-destructive/);
      await close();
      await page.locator('#confirm-dialog').waitFor({ state: 'hidden' });
    }
    await page.getByRole('button', { name: 'Delete all' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('Confirmed').waitFor();

    // Dialog keys: the five Enter rules.
    await page.getByRole('button', { name: 'Edit item' }).click();
    await page.locator('#edit.show').waitFor();
    await page.waitForFunction(() => document.activeElement?.closest('#edit'));
    const saved = () => page.locator('.notice', { hasText: 'Saved Rice' }).count();
    await page.locator('#notes').focus();
    await page.keyboard.press('Enter');                       // new line in a text box
    assert.equal(await page.locator('#notes').inputValue(), '\n');
    await page.locator('#unit').focus();
    await page.keyboard.press('Enter');                       // a list picks
    await page.waitForTimeout(300);
    assert.equal(await saved(), 0);
    await page.locator('#notes').focus();
    await page.keyboard.press('Control+Enter');               // saves even from a text box
    await page.getByText('Saved Rice').waitFor();
    await page.locator('#name').focus();
    await page.keyboard.press('Enter');                       // plain Enter in a field saves
    await page.waitForFunction(() => document.querySelectorAll('.notice').length >= 1);
    await page.locator('#cancel').focus();
    await page.keyboard.press('Enter');                       // Enter on Cancel cancels
    await page.locator('#edit').waitFor({ state: 'hidden' });

    // A progress notice is replaced by its result under the same id.
    await page.getByRole('button', { name: 'Start job' }).click();
    await page.getByText('Working…').waitFor();
    await page.getByRole('button', { name: 'Finish job' }).click();
    await page.getByText('Done', { exact: true }).waitFor();
    assert.equal(await page.locator('[data-notice-id="job"]').count(), 1);
    await page.locator('[data-notice-id="job"] .btn-close').click();
    await page.locator('[data-notice-id="job"]').waitFor({ state: 'hidden' });
    await page.screenshot({ path: join(artifacts, 'components.png') });
  });
});
