// Quantity steppers and cells in Chromium: typing, committing, whole-number
// mode, pack hints, and the server reading back what a stepper posts.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer } from '../integration/harness.mjs';
import { launch, artifacts, signIn, watchErrors } from './browser.mjs';

describe('quantity widgets in Chromium', () => {
  let server;
  let browser;
  let page;
  let errors;
  before(async () => {
    server = await startServer('sqlite');
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
    errors = watchErrors(page);
    await signIn(page, server, server.admin.email, server.admin.password);
  });
  after(async () => {
    await browser?.close();
    await server?.cleanup();
  });

  const open = async () => {
    await page.goto(`${server.url}/test/quantities`);
    await page.locator('#whole .qty-field').waitFor();
  };
  const field = (id) => page.locator(`#${id} .qty-field`);

  it('whole-number mode refuses decimal keys, and commits on leaving or Enter', async () => {
    await open();
    const whole = field('whole');
    assert.equal(await whole.getAttribute('inputmode'), 'numeric');
    assert.equal(await field('free').getAttribute('inputmode'), 'decimal');

    // The dot is refused: 2.5 becomes 25, then the maximum of 5 applies.
    await whole.fill('');
    await whole.pressSequentially('2.5');
    assert.equal(await whole.inputValue(), '25');
    await whole.press('Tab');
    assert.equal(await whole.inputValue(), '5');
    assert.ok(await page.locator('#whole [data-step="1"]').isDisabled(), 'plus is off at the maximum');

    // Cleared and left: 0, and minus is off at the minimum.
    await whole.fill('');
    await whole.press('Enter');
    assert.equal(await whole.inputValue(), '0');
    assert.notEqual(await page.evaluate(() => document.activeElement?.name), 'whole', 'Enter leaves the field');
    assert.ok(await page.locator('#whole [data-step="-1"]').isDisabled());
  });

  it('pasting into a whole-number field keeps the digits and commits them', async () => {
    await open();
    const packs = field('review-box');
    const paste = (text) => page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text', t);
      document.querySelector('#review-box .qty-field')
        .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    for (const [pasted, expected, hint] of [['1,000', '1000', '= 40000 Pcs'], ['1.5', '15', '= 600 Pcs']]) {
      await packs.fill('');
      await packs.focus();
      await paste(pasted);
      assert.equal(await packs.inputValue(), expected, `paste ${pasted}`);
      assert.equal(await page.locator('#review-box [data-hint]').textContent(), hint);
    }
  });

  it('buttons and arrow keys step by one, are skipped by Tab, and the wheel leaves the field', async () => {
    await open();
    const free = field('free');
    assert.equal(await free.inputValue(), '2.5');
    await page.locator('#free [data-step="1"]').click();
    assert.equal(await free.inputValue(), '3.5');
    await free.focus();
    await free.press('ArrowDown');
    await free.press('ArrowDown');
    assert.equal(await free.inputValue(), '1.5');
    await free.fill('1.1');
    await free.press('ArrowDown');
    assert.equal(await free.inputValue(), '0.1', 'no binary noise');
    await free.fill('abc');
    await free.press('ArrowUp');
    assert.equal(await free.inputValue(), '1', 'not a number counts as 0');
    await free.fill('-4');
    await free.press('Tab');
    assert.equal(await free.inputValue(), '0', 'raised to the minimum');
    assert.equal(await page.evaluate(() => document.activeElement?.name), 'whole', 'Tab skips the buttons');

    await free.focus();
    await free.fill('7.25');
    await free.dispatchEvent('wheel', { deltaY: 120 });
    await page.waitForFunction(() => document.activeElement?.name !== 'free');
    assert.equal(await free.inputValue(), '7.25', 'the wheel commits without changing the value');
  });

  it('pack steppers edit whole packs and show base units; receipt takes base units with a pack hint', async () => {
    await open();
    const packs = field('review-box');
    assert.equal(await packs.inputValue(), '2');
    assert.equal(await page.locator('#review-box .qty-suffix').textContent(), 'Box only');
    assert.equal(await page.locator('#review-box [data-hint]').textContent(), '= 80 Pcs');
    await page.locator('#review-box [data-step="1"]').click();
    assert.equal(await page.locator('#review-box [data-hint]').textContent(), '= 120 Pcs');
    await packs.fill('-2');
    await packs.press('Tab');
    assert.equal(await packs.inputValue(), '0', 'negative becomes 0');
    assert.equal(await page.locator('#review-box [data-hint]').textContent(), '1 Box = 40 Pcs');

    assert.equal(await field('review-rice').inputValue(), '1.5', 'loose items keep decimals');
    assert.equal(await page.locator('#review-rice [data-hint]').count(), 0);

    const received = field('receipt-box');
    assert.equal(await page.locator('#receipt-box [data-hint]').textContent(), '= 1 Box');
    await received.fill('60');
    await received.press('Tab');
    assert.equal(await page.locator('#receipt-box [data-hint]').textContent(), '= 1.5 Box');
  });

  it('the server reads what the steppers post and refuses part packs it is sent', async () => {
    await open();
    await field('review-box').fill('3');
    await field('receipt-box').fill('37.5');
    await page.locator('#send').click();
    await page.locator('#results').getByText('review_box=120').waitFor();
    const results = await page.locator('#results').textContent();
    assert.match(results, /review_rice=1\.5/);
    assert.match(results, /received_box=37\.5/);

    // A crafted post bypassing the stepper: the server still says no.
    const crafted = await page.evaluate(async () => {
      const csrf = document.querySelector('input[name="_csrf"]').value;
      const body = new URLSearchParams({ _csrf: csrf, review_box: '1.5', review_rice: '-1', received_box: '' });
      const res = await fetch('/test/quantities', { method: 'POST', body, headers: { 'X-CSRF-Token': csrf } });
      return res.text();
    });
    assert.match(crafted, /review_box=error:This item can only be ordered in full boxes/);
    assert.match(crafted, /review_rice=error:Quantity cannot be negative/);
    assert.match(crafted, /received_box=error:Quantity is required/);
  });

  it('draws the read-only cells with packs, signs, chips and the revision summary', async () => {
    await open();
    const text = (id) => page.locator(`#${id}`).innerText();
    assert.equal((await text('pack-qty')).replace(/\s+/g, ' ').trim(), '1.5 Box = 60 Pcs');
    assert.equal((await text('pack-qty-empty')).trim(), '—');
    assert.match(await text('stage-am'), /1 Box\s+= 40 Pcs\s+−40/);
    assert.equal(await page.locator('#stage-removed .qty-stage.is-removed').count(), 1);
    assert.match(await text('stage-removed'), /Removed by AM/);
    assert.equal((await text('variance-short')).replace(/\s+/g, ' ').trim(), '\u221240 Pcs = \u22121 Box');
    assert.equal((await text('variance-over')).trim(), '+2.5 Kg');
    assert.equal((await text('variance-zero')).trim(), '0');

    assert.match(await text('identity-box'), /Burger buns\s+Short 40/);
    assert.match(await text('identity-box'), /ST-0001 · خبز برجر · 40 Pcs \/ Box/);
    assert.equal(await page.locator('#identity-box .pack-rule').getAttribute('title'), '1 Box = 40 Pcs');
    assert.match(await text('identity-rice'), /Rice\s+Unavailable/);
    assert.match(await text('identity-removed'), /Removed by AM/);
    assert.doesNotMatch(await text('identity-removed'), /Unavailable/);
    assert.match(await text('identity-added'), /Added by AM\s+Over \+1/);
    assert.equal((await text('pill-added')).trim(), 'Added by SM');
    assert.equal((await text('pill-unchanged')).trim(), 'Unchanged');

    const revision = page.locator('#revision');
    assert.match(await revision.innerText(), /Revised 1 line · \+1 added · \+5 net units\s+\+1\s+↓1/);
    assert.equal(await revision.locator('.revision-rows').isVisible(), false);
    await revision.locator('summary').click();
    const rows = await revision.locator('.revision-rows li').allInnerTexts();
    assert.deepEqual(rows.map((r) => r.replace(/\s+/g, ' ').trim()), [
      '\u22125 Rice 10 → 5', 'Added Oil 10 L', 'Updated Delivery date 2026-12-17 → —']);
    assert.equal((await text('revision-plain')).trim(), 'No changes');
    assert.equal(await page.locator('#revision-plain summary').count(), 0, 'nothing to expand');
    await page.screenshot({ path: join(artifacts, 'quantities.png'), fullPage: true });
    assert.deepEqual(errors, []);
  });
});
