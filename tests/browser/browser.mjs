// Debian's Chromium driven by playwright-core, headless, with the flags
// this closed network needs (no background connections).
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';

export const artifacts = join(dirname(new URL(import.meta.url).pathname), '..', 'artifacts');
mkdirSync(artifacts, { recursive: true });

export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Signs in through the sign-in page and waits for the landing page.
export async function signIn(page, server, email, password) {
  await page.goto(`${server.url}/login`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.waitForURL(`${server.url}/`);
}

// Collects page errors and console errors (other than answers the test
// expects, matched by `allowed`).
export function watchErrors(page, allowed = /$^/) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error' && !allowed.test(m.text())) errors.push(m.text()); });
  return errors;
}
