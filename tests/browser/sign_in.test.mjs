// The administrator signs in, lands on the home page, and signs out.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer } from '../integration/harness.mjs';
import { launch, artifacts, watchErrors } from './browser.mjs';

describe('signing in and out in Chromium', () => {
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

  it('goes from the sign-in page to / and back out', async () => {
    const page = await browser.newPage();
    // The refused sign-in answers 422 on purpose; anything else is a fault.
    const errors = watchErrors(page, /status of 422/);

    await page.goto(`${server.url}/`);
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(new URL(page.url()).searchParams.get('next'), '/');

    // Empty fields are refused before anything is sent.
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('Please enter your email and password').waitFor();

    await page.getByLabel('Email').fill(`  ${server.admin.email}  `);
    await page.getByLabel('Password').fill('wrong password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('Wrong email or password.').waitFor();
    assert.equal(await page.getByLabel('Password').isEnabled(), true, 'the form is usable again');

    await page.getByLabel('Password').fill(server.admin.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL(`${server.url}/`);
    await page.getByRole('heading', { name: 'Welcome, Administrator' }).waitFor();
    await page.getByText('Signed in', { exact: true }).waitFor();
    await page.screenshot({ path: join(artifacts, 'signed-in.png') });

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.waitForURL(`${server.url}/login`);
    await page.goto(`${server.url}/`);
    assert.equal(new URL(page.url()).pathname, '/login', 'the session ended on the server');
    assert.deepEqual(errors, []);
  });
});
